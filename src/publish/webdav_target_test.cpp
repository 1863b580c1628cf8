// What only WebDAV targets do: logins, and a server that fails.
#include "publish/webdav_target.h"

#include <gtest/gtest.h>

#include "framework/text.h"
#include "testing/nginx_server.h"
#include "testing/script_server.h"
#include "testing/temp_tree.h"
#ifndef _WIN32
#include "testing/hostile_http_server.h"
#endif

namespace {

using namespace testing_support;

// The login that the nginx fixture takes below /private/.
CLogin FixtureLogin(const NginxServer& nginx) {
    const std::string line = ReadFileBytes(nginx.Root() + L"/../dav-login");
    const size_t blank = line.find(' ');
    std::string password = line.substr(blank + 1);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) {
        password.pop_back();
    }
    return {line.substr(0, blank), password};
}

TEST(WebDavTargetTest, SendsTheLoginAndNeverShowsIt) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.Running());
    const CLogin login = FixtureLogin(nginx);
    TempTree local;
    const std::wstring file = local.WriteFile(L"a.pak", "content");
    const std::string base = nginx.Url() + "/private/" + UniqueName();

    CWebDavTarget right(base, login, CHttpOptions{});
    const CTargetResult put = right.Put("game/a.pak", file);
    ASSERT_EQ(put.m_outcome, CTargetResult::done) << put.m_strMessage;
    EXPECT_EQ(right.Stat("game/a.pak").m_nSize, 7u);

    const CLogin wrong{login.strUser, "not-" + login.strPassword};
    for (const std::optional<CLogin>& refused :
         {std::optional<CLogin>(wrong), std::optional<CLogin>()}) {
        CWebDavTarget target(base, refused, CHttpOptions{});
        for (const CTargetResult& result :
             {target.Put("game/b.pak", file), target.Delete("game/a.pak"),
              target.Copy("game/a.pak", "game/c.pak"), target.Stat("game/a.pak")}) {
            EXPECT_EQ(result.m_outcome, CTargetResult::refused) << result.m_strMessage;
            EXPECT_NE(result.m_strMessage.find("HTTP 401"), std::string::npos)
                << result.m_strMessage;
            EXPECT_EQ(result.m_strMessage.find(login.strPassword), std::string::npos);
        }
    }
    // Nothing changed.
    EXPECT_EQ(right.Stat("game/a.pak").m_outcome, CTargetResult::done);
    EXPECT_EQ(right.Stat("game/b.pak").m_outcome, CTargetResult::missing);
    EXPECT_EQ(right.Stat("game/c.pak").m_outcome, CTargetResult::missing);
}

TEST(WebDavTargetTest, ApacheWantsFoldersMadeAndGetsThemOnce) {
    ScriptServer apache(ScriptServer::apache);
    ASSERT_TRUE(apache.Running());
    TempTree local;
    const std::wstring file = local.WriteFile(L"a.pak", "content");
    const std::string prefix = UniqueName();
    CWebDavTarget target(apache.Url() + "/" + prefix, std::nullopt, CHttpOptions{});
    // PUT (409), MKCOL of the prefix, "a" and "a/b", PUT again.
    EXPECT_EQ(target.Put("a/b/one.pak", file).m_nRequests, 5u);
    // The folders are known now: one request.
    EXPECT_EQ(target.Put("a/b/two.pak", file).m_nRequests, 1u);
    EXPECT_EQ(target.Copy("a/b/one.pak", "a/b/three.pak").m_nRequests, 1u);
    EXPECT_EQ(ReadFileBytes(apache.Folder() + L"/www/" + WideFromUtf8(prefix) + L"/a/b/three.pak"),
              "content");
}

#ifndef _WIN32
TEST(WebDavTargetTest, RetriesAServerThatFailsAndSaysSoWhenItKeepsFailing) {
    HostileHttpServer server;
    TempTree local;
    const std::wstring file = local.WriteFile(L"a.pak", RandomBytes(200000, 5));
    CHttpOptions options;
    options.nFirstBackoffMilliseconds = 1;
    CWebDavTarget target(server.Url() + "/base", std::nullopt, options);

    struct CCase {
        HostileRoute::Behaviour behaviour;
        unsigned failures;
        CTargetResult::Outcome outcome;
        unsigned requests;
    };
    const CCase cases[] = {
        {HostileRoute::unavailableFirst, 2, CTargetResult::done, 3},
        {HostileRoute::resetFirst, 3, CTargetResult::done, 4},
        {HostileRoute::unavailableFirst, 9, CTargetResult::failed, 4},
    };
    int index = 0;
    for (const CCase& test : cases) {
        const std::string path = "f" + std::to_string(index++) + ".pak";
        SCOPED_TRACE(path);
        // A reset comes after half of the answer's body.
        server.SetRoute("/base/" + path, {test.behaviour, std::string(100, 'x'), 0, test.failures});
        const CTargetResult put = target.Put(path, file);
        EXPECT_EQ(put.m_outcome, test.outcome) << put.m_strMessage;
        EXPECT_EQ(put.m_nRequests, test.requests);
        EXPECT_EQ(server.Requests("/base/" + path), test.requests);
        if (test.outcome == CTargetResult::failed) {
            EXPECT_NE(put.m_strMessage.find("PUT " + server.Url() + "/base/" + path +
                                            ": HTTP 503 after 4 attempts"),
                      std::string::npos)
                << put.m_strMessage;
        }
    }
}
#endif

}  // namespace
