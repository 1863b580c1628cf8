/*
 * Gives a test a real web server, either one already running, found through an environment
 * variable, or one that the constructor starts by script in a temporary folder. In both cases the
 * script's files in the folder tell the URL, so the folder must be set before Told reads it. Only
 * a server with a folder of its own is stopped again.
 */
#include "testing/script_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "framework/environment.h"
#include "framework/text.h"

namespace testing_support {

namespace {

const char* ScriptOf(ScriptServer::Kind kind) {
    return kind == ScriptServer::apache ? TARNVEL_APACHE_FIXTURE : TARNVEL_CEPH_FIXTURE;
}

const wchar_t* SubfolderOf(ScriptServer::Kind kind) {
    return kind == ScriptServer::apache ? L"/apache" : L"/ceph";
}

bool RunScript(const char* script, const char* action, const std::wstring& folder) {
    const std::string command =
        std::string("bash '") + script + "' " + action + " '" + Utf8FromWide(folder) + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace

ScriptServer::ScriptServer(Kind kind) : m_kind(kind) {
    if (std::optional<std::wstring> servers = GetEnvironmentText(L"TARNVEL_TEST_SERVERS")) {
        m_strFolder = *servers + SubfolderOf(kind);
    } else {
#ifdef _WIN32
        ADD_FAILURE() << "no test server: TARNVEL_TEST_SERVERS is not set; run the test through "
                         "CTest, whose fixture starts the servers";
        return;
#else
        m_ownFolder = std::make_unique<TempTree>();
        m_strFolder = m_ownFolder->Root();
        if (!RunScript(ScriptOf(kind), "start", m_strFolder)) {
            ADD_FAILURE() << ScriptOf(kind) << " did not start its server; its logs are in "
                          << Utf8FromWide(m_strFolder);
            // Without its folder the destructor runs no stop script; the URL is still empty, so
            // Running() is false.
            m_ownFolder.reset();
            return;
        }
#endif
    }
    m_strUrl = Told(L"url");
    if (m_strUrl.empty()) {
        ADD_FAILURE() << "the test server's folder " << Utf8FromWide(m_strFolder)
                      << " names no URL";
    }
}

ScriptServer::~ScriptServer() {
    if (m_ownFolder && !RunScript(ScriptOf(m_kind), "stop", m_strFolder)) {
        ADD_FAILURE() << ScriptOf(m_kind) << " did not stop its server";
    }
}

std::string ScriptServer::Told(const wchar_t* name) const {
    std::ifstream in(FsPath(m_strFolder + L"/" + name));
    std::string line;
    std::getline(in, line);
    return line;
}

std::string UniqueName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "-" + test->name() : "test";
    // Everything but letters, digits and hyphens becomes a hyphen: test Put_Twice of suite Dav
    // gives "Dav-Put-Twice", then a hyphen and a number below 1000000. The cast is needed because
    // isalnum is undefined for negative values.
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
            c = '-';
        }
    }
    std::random_device random;
    return name + "-" + std::to_string(random() % 1000000);
}

}  // namespace testing_support
