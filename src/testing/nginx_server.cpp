#include "testing/nginx_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "framework/text.h"

namespace testing_support {

namespace {

// The first line of the file `path`; empty when it cannot be read.
std::string FirstLine(const std::wstring& path) {
    std::ifstream in(FsPath(path));
    std::string line;
    std::getline(in, line);
    return line;
}

// Runs the fixture script with `action` on `folder`; returns whether it succeeded.
bool RunFixture(const char* action, const std::wstring& folder) {
    const std::string command = std::string("bash '") + TARNVEL_NGINX_FIXTURE + "' " + action +
                                " '" + Utf8FromWide(folder) + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace

NginxServer::NginxServer() {
    // Wine starts no Linux program, so the Windows tests take the server of the fixture.
#ifdef _WIN32
    if (const wchar_t* folder = _wgetenv(L"TARNVEL_TEST_NGINX")) {
        m_strFolder = folder;
    } else {
        ADD_FAILURE() << "no web server: TARNVEL_TEST_NGINX is not set; run the test through "
                         "CTest, whose fixture starts nginx";
        return;
    }
#else
    m_ownFolder = std::make_unique<TempTree>();
    m_strFolder = m_ownFolder->Root();
    if (!RunFixture("start", m_strFolder)) {
        ADD_FAILURE() << "nginx did not start; its logs are in " << Utf8FromWide(m_strFolder);
        m_ownFolder.reset();
        return;
    }
#endif
    m_strUrl = FirstLine(m_strFolder + L"/url");
    m_strHttpsUrl = FirstLine(m_strFolder + L"/https-url");
    m_strClosedUrl = FirstLine(m_strFolder + L"/closed-url");
    if (m_strUrl.empty() || m_strHttpsUrl.empty() || m_strClosedUrl.empty()) {
        ADD_FAILURE() << "the web server's folder " << Utf8FromWide(m_strFolder) << " names no URL";
        m_strUrl.clear();
    }
}

NginxServer::~NginxServer() {
    if (m_ownFolder && !RunFixture("stop", m_strFolder)) {
        ADD_FAILURE() << "nginx did not stop";
    }
}

}  // namespace testing_support
