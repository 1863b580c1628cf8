#include <gtest/gtest.h>

#include "publish/aws_credentials.h"
#include "publish/netrc.h"

namespace {

TEST(NetrcTest, FindsTheMachinesLoginOrTheDefault) {
    const char* text =
        "machine other.example login o password op\n"
        "default login d password dp\n"
        "machine dav.example\n"
        "  login user  account acct\n"
        "  password p@ss:word\n"
        "macdef init\n"
        "machine dav.example login macro password inside\n"
        "\n"
        "machine later.example login l password lp\n";
    struct CCase {
        const char* host;
        const char* user;
        const char* password;
    };
    for (const CCase& test :
         {CCase{"dav.example", "user", "p@ss:word"}, CCase{"other.example", "o", "op"},
          CCase{"later.example", "l", "lp"}, CCase{"unknown", "d", "dp"}}) {
        SCOPED_TRACE(test.host);
        const std::optional<CLogin> login = FindNetrcLogin(text, test.host);
        ASSERT_TRUE(login);
        EXPECT_EQ(login->strUser, test.user);
        EXPECT_EQ(login->strPassword, test.password);
    }
    EXPECT_FALSE(FindNetrcLogin("machine a login b password c", "d"));
    EXPECT_FALSE(FindNetrcLogin("", "d"));
}

TEST(AwsCredentialsTest, ReadsTheProfileAsTheAwsToolsDo) {
    const char* text =
        "[default]\n"
        "aws_access_key_id = DEFAULTKEY\n"
        "aws_secret_access_key=default/secret+\r\n"
        "# a comment = not a value\n"
        "[ publisher ]\n"
        "  aws_access_key_id\t=  PUBKEY  \n"
        "; another comment\n"
        "aws_secret_access_key = pub secret\n"
        "aws_session_token = TOKEN\n"
        "[incomplete]\n"
        "aws_access_key_id = ONLY\n";
    const std::optional<CAwsCredentials> fallback = ParseAwsCredentials(text, "default");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->strAccessKeyId, "DEFAULTKEY");
    EXPECT_EQ(fallback->strSecretAccessKey, "default/secret+");
    EXPECT_EQ(fallback->strSessionToken, "");
    const std::optional<CAwsCredentials> named = ParseAwsCredentials(text, "publisher");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->strAccessKeyId, "PUBKEY");
    EXPECT_EQ(named->strSecretAccessKey, "pub secret");
    EXPECT_EQ(named->strSessionToken, "TOKEN");
    EXPECT_FALSE(ParseAwsCredentials(text, "incomplete"));
    EXPECT_FALSE(ParseAwsCredentials(text, "missing"));
}

}  // namespace
