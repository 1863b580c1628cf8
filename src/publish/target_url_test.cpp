#include "publish/target_url.h"

#include <gtest/gtest.h>

namespace {

TEST(TargetUrlTest, UriEncodeKeepsOnlyUnreservedBytes) {
    EXPECT_EQ(UriEncode("a b/c~d_e.f-g", true), "a%20b/c~d_e.f-g");
    EXPECT_EQ(UriEncode("a b/c", false), "a%20b%2Fc");
    EXPECT_EQ(UriEncode("\xE4\xB8\xAD+=%?#", true), "%E4%B8%AD%2B%3D%25%3F%23");
}

TEST(TargetUrlTest, ParsesTheTargetsUrls) {
    struct CCase {
        const char* url;
        bool parsed;
        const char* scheme;
        const char* authority;
        const char* path;
        bool userInfo;
    };
    const CCase cases[] = {
        {"http://host:8080/a/b/", true, "http", "host:8080", "a/b", false},
        {"HTTPS://host", true, "https", "host", "", false},
        {"s3://bucket/releases/v1", true, "s3", "bucket", "releases/v1", false},
        {"http://user:secret@host/x", true, "http", "host", "x", true},
        {"http:///x", false, "", "", "", false},
        {"host/x", false, "", "", "", false},
        {"http://host/x?y=1", false, "", "", "", false},
        {"http://host/x#top", false, "", "", "", false},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.url);
        CTargetUrl parts;
        ASSERT_EQ(ParseTargetUrl(test.url, &parts), test.parsed);
        if (test.parsed) {
            EXPECT_EQ(parts.strScheme, test.scheme);
            EXPECT_EQ(parts.strAuthority, test.authority);
            EXPECT_EQ(parts.strPath, test.path);
            EXPECT_EQ(parts.bHasUserInfo, test.userInfo);
        }
    }
}

TEST(TargetUrlTest, RedactUrlHidesThePasswordOnly) {
    EXPECT_EQ(RedactUrl("http://user:secret@host/a"), "http://user:***@host/a");
    EXPECT_EQ(RedactUrl("https://user@host/a"), "https://user:***@host/a");
    EXPECT_EQ(RedactUrl("http://u:p:q@host/a@b"), "http://u:***@host/a@b");
    EXPECT_EQ(RedactUrl("http://host/a@b"), "http://host/a@b");
    EXPECT_EQ(RedactUrl("http://host:80/"), "http://host:80/");
}

TEST(TargetUrlTest, TargetPathsStayBelowTheTarget) {
    for (const char* path :
         {"a", "game/data/a.pak", "\xE4\xB8\xAD/a b.txt", "...", ".a/b.", "a/..b"}) {
        EXPECT_TRUE(IsTargetPath(path)) << path;
    }
    for (const char* path : {"", "/a", "a/", "a//b", ".", "..", "../a", "a/../b", "a/./b", "a\\b",
                             "c:a", "a\tb", "a\nb"}) {
        EXPECT_FALSE(IsTargetPath(path)) << path;
    }
}

}  // namespace
