#include "publish/open_target.h"

#include <gtest/gtest.h>

#include "framework/text.h"
#include "testing/nginx_server.h"
#include "testing/scoped_environment.h"
#include "testing/script_server.h"
#include "testing/temp_tree.h"

namespace {

using namespace testing_support;

// Every variable that the targets read for credentials, cleared, and a home folder of the
// test's own, so that nothing of the machine's user takes part.
class OpenTargetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const wchar_t* name :
             {L"AWS_ACCESS_KEY_ID", L"AWS_SECRET_ACCESS_KEY", L"AWS_SESSION_TOKEN", L"AWS_PROFILE",
              L"AWS_SHARED_CREDENTIALS_FILE", L"NETRC", L"TARNVEL_WEBDAV_USER",
              L"TARNVEL_WEBDAV_PASSWORD"}) {
            m_environment.Set(name, std::nullopt);
        }
        m_environment.Set(L"HOME", m_home.Root());
        m_environment.Set(L"USERPROFILE", m_home.Root());
    }

    std::unique_ptr<CPublishTarget> Open(const std::string& name,
                                         const CTargetSettings& settings = {}) {
        m_error.clear();
        return OpenPublishTarget(WideFromUtf8(name), settings, &m_error);
    }

    ScopedEnvironment m_environment;
    TempTree m_home;
    TempTree m_local;
    std::string m_error;
};

TEST_F(OpenTargetTest, AFolderMustExist) {
    const std::unique_ptr<CPublishTarget> folder = Open(Utf8FromWide(m_local.Root()));
    ASSERT_TRUE(folder) << m_error;
    EXPECT_EQ(folder->Describe(), Utf8FromWide(m_local.Root()));
    EXPECT_FALSE(Open(Utf8FromWide(m_local.Path(L"missing"))));
    EXPECT_NE(m_error.find("does not exist"), std::string::npos) << m_error;
}

TEST_F(OpenTargetTest, CredentialsInTheNameAreRefusedUnshown) {
    for (const char* name : {"http://user:hunter2@127.0.0.1/x", "https://user@127.0.0.1/x",
                             "s3://user:hunter2@bucket/x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Open(name));
        EXPECT_NE(m_error.find("carries credentials"), std::string::npos) << m_error;
        EXPECT_NE(m_error.find("user:***@"), std::string::npos) << m_error;
        EXPECT_EQ(m_error.find("hunter2"), std::string::npos) << m_error;
    }
    CTargetSettings settings;
    settings.strS3Endpoint = "http://key:hunter2@127.0.0.1:1";
    EXPECT_FALSE(Open("s3://bucket/x", settings));
    EXPECT_EQ(m_error.find("hunter2"), std::string::npos) << m_error;
    EXPECT_FALSE(Open("http://127.0.0.1/x?query"));
}

TEST_F(OpenTargetTest, WebDavLoginsComeFromNetrcOrTheEnvironment) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.Running());
    const std::string login = ReadFileBytes(nginx.Root() + L"/../dav-login");
    const std::string user = login.substr(0, login.find(' '));
    const std::string password = login.substr(user.size() + 1, login.find('\n') - user.size() - 1);
    const std::string name = nginx.Url() + "/private/" + UniqueName() + "/";
    const std::wstring file = m_local.WriteFile(L"a.pak", "content");

    // No login: refused.
    ASSERT_TRUE(Open(name)) << m_error;
    EXPECT_EQ(Open(name)->Put("a.pak", file).m_outcome, CTargetResult::refused);

    m_environment.Set(L"NETRC", m_home.WriteFile(L"netrc",
                                                 "machine other login x password y\n"
                                                 "machine 127.0.0.1 login " +
                                                     user + " password " + password + "\n"));
    std::unique_ptr<CPublishTarget> target = Open(name);
    ASSERT_TRUE(target) << m_error;
    const CTargetResult put = target->Put("a.pak", file);
    EXPECT_EQ(put.m_outcome, CTargetResult::done) << put.m_strMessage;
    EXPECT_EQ(target->Describe(), name.substr(0, name.size() - 1));

    // The environment comes before the file.
    m_environment.Set(L"TARNVEL_WEBDAV_USER", WideFromUtf8(user));
    m_environment.Set(L"TARNVEL_WEBDAV_PASSWORD", L"wrong");
    const CTargetResult refused = Open(name)->Put("b.pak", file);
    EXPECT_EQ(refused.m_outcome, CTargetResult::refused) << refused.m_strMessage;
    EXPECT_EQ(refused.m_strMessage.find(password), std::string::npos);
}

TEST_F(OpenTargetTest, S3CredentialsComeFromTheEnvironmentOrTheProfile) {
    ScriptServer ceph(ScriptServer::ceph);
    ASSERT_TRUE(ceph.Running());
    CTargetSettings settings;
    settings.strS3Endpoint = ceph.Url() + "/";
    const std::string name = "s3://" + ceph.Told(L"bucket") + "/" + UniqueName();
    const std::wstring file = m_local.WriteFile(L"a.pak", "content");
    const std::wstring key = WideFromUtf8(ceph.Told(L"access-key"));
    const std::wstring secret = WideFromUtf8(ceph.Told(L"secret-key"));

    EXPECT_FALSE(Open(name, settings));
    EXPECT_NE(m_error.find("no S3 credentials"), std::string::npos) << m_error;
    EXPECT_NE(m_error.find(".aws"), std::string::npos) << m_error;

    m_environment.Set(L"AWS_SHARED_CREDENTIALS_FILE",
                      m_home.WriteFile(L"credentials",
                                       "[default]\naws_access_key_id = nobody\n"
                                       "aws_secret_access_key = nothing\n[publisher]\n"
                                       "aws_access_key_id = " +
                                           Utf8FromWide(key) + "\naws_secret_access_key = " +
                                           Utf8FromWide(secret) + "\n"));
    EXPECT_EQ(Open(name, settings)->Put("a.pak", file).m_outcome, CTargetResult::refused);
    m_environment.Set(L"AWS_PROFILE", L"publisher");
    std::unique_ptr<CPublishTarget> target = Open(name, settings);
    ASSERT_TRUE(target) << m_error;
    EXPECT_EQ(target->Put("a.pak", file).m_outcome, CTargetResult::done);
    EXPECT_EQ(target->Describe(), name + " at " + ceph.Url());

    // The environment comes before the file.
    m_environment.Set(L"AWS_ACCESS_KEY_ID", key);
    m_environment.Set(L"AWS_SECRET_ACCESS_KEY", L"wrong");
    const CTargetResult refused = Open(name, settings)->Put("b.pak", file);
    EXPECT_EQ(refused.m_outcome, CTargetResult::refused) << refused.m_strMessage;
    EXPECT_EQ(refused.m_strMessage.find(Utf8FromWide(secret)), std::string::npos);
}

}  // namespace
