/*
 * Checks URL encoding, the name and scheme tests and the masking of credentials, through tables of
 * inputs run in loops. The EXPECT macros stream the input, so a failing row is named and the rows
 * after it still run.
 */
#include "manifest/client_url.h"

#include <gtest/gtest.h>

namespace {

// The rows include a UTF-8 character, encoded as three separate bytes, and an existing "%41",
// which must not become "%2541".
TEST(ClientUrlTest, EncodesWhatAUrlCannotHoldAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string url;
    } cases[] = {
        {"http://h:80/upd/app/games/chess/main.lua", "http://h:80/upd/app/games/chess/main.lua"},
        {"http://h/upd/my file.txt", "http://h/upd/my%20file.txt"},
        {"http://h/upd/\xE4\xB8\xAD.txt", "http://h/upd/%E4%B8%AD.txt"},
        {"http://h/a\"b<c>d\\e^f`g{h|i}j", "http://h/a%22b%3Cc%3Ed%5Ce%5Ef%60g%7Bh%7Ci%7Dj"},
        {std::string("http://h/\x01\x1F\x7F", 12), "http://h/%01%1F%7F"},
        // What has a meaning in a URL stays, so that the client's own reading shows.
        {"http://[::1]:8/a%41#b?c=d&e;f@g!h$i'j(k)l*m+n,o~p_q-r.s",
         "http://[::1]:8/a%41#b?c=d&e;f@g!h$i'j(k)l*m+n,o~p_q-r.s"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeClientUrl(c.text), c.url) << c.text;
    }
}

TEST(ClientUrlTest, NamesWithFragmentQueryOrEscapeCharactersAreTold) {
    for (const char* name : {"a#b.txt", "app/what?.lua", "100%.dat", "#", "x/%20/y"}) {
        EXPECT_TRUE(HasCharacterThatUrlsReadOtherwise(name)) << name;
    }
    // A space, "&", "=" and ";" are accepted, as are bytes above 0x7F, since only "#", "?" and "%"
    // count here.
    for (const char* name : {"", "app/games/chess/main.lua", "a b&c=d;e.txt", "\xE4\xB8\xAD"}) {
        EXPECT_FALSE(HasCharacterThatUrlsReadOtherwise(name)) << name;
    }
}

TEST(ClientUrlTest, OnlyHttpAndHttpsUrlsAreFetched) {
    for (const char* url : {"http://h/x", "https://h/x", "HTTP://h", "Https://h/"}) {
        EXPECT_TRUE(IsHttpUrl(url)) << url;
    }
    for (const char* url :
         {"", "default/upd/x", "ftp://h/x", "http:/h", "file:///x", "httpx://h", " http://h"}) {
        EXPECT_FALSE(IsHttpUrl(url)) << url;
    }
}

TEST(ClientUrlTest, PasswordsAreHiddenInTexts) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"http://h/a", "http://h/a"},
        {"http://u:p@h/a", "http://u:***@h/a"},
        {"https://u:p:q@h:80", "https://u:***@h:80"},
        {"http://token@h/a@b", "http://***@h/a@b"},
        {"http://u:p@x@h?q=1", "http://u:***@h?q=1"},
        {"see http://u:p@h/x and ftp://v:w@g/", "see http://u:***@h/x and ftp://v:***@g/"},
        {"no URL: a:b@c", "no URL: a:b@c"},
        {"http://u:p@h", "http://u:***@h"},
        // A password with "/", "?" or "#" not percent-encoded.
        {"http://u:pa/ss@h:1/x", "http://u:***@h:1/x"},
        {"http://u:p?w#d@h/x", "http://u:***@h/x"},
        {"http://h:8080/icon@2x.png", "http://h:8080/icon@2x.png"},
        {"http://[::1]/a@b", "http://[::1]/a@b"},
        {"http://h:80/a and http://g/b@c", "http://h:80/a and http://g/b@c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HideUrlCredentials(c.text), c.shown) << c.text;
    }
}

}  // namespace
