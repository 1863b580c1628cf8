// The URLs of publish targets: percent-encoding the paths of published files, and showing a
// URL in messages without its credentials.
#pragma once

#include <string>
#include <string_view>

// `text` percent-encoded: every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" (and "/" when
// `keepSlash`) as %XY, upper-case. This is what SigV4 signs, and what every server decodes.
std::string UriEncode(std::string_view text, bool keepSlash);

// The parts of an http, https or s3 URL that the targets use.
struct CTargetUrl {
    // "http", "https" or "s3", lower-case.
    std::string strScheme;
    // "host" or "host:port" (the bucket, for s3).
    std::string strAuthority;
    // The path below the authority, without the "/" at either end ("a/b"); empty for none.
    std::string strPath;
    // Whether the URL named a user or a password ("user:secret@host").
    bool bHasUserInfo = false;
};

// Splits `url` into its parts. Returns false when it is not scheme://authority[/path], has
// an empty authority, or carries a query or a fragment.
bool ParseTargetUrl(std::string_view url, CTargetUrl* parts);

// `url` for messages: a password in it shown as "***" ("http://user:***@host/"); the rest as
// it stands.
std::string RedactUrl(std::string_view url);

// Whether `path` can name a file below a target: "/"-separated segments, none empty, "." or
// "..", and no "\\", ":" or control character anywhere (a served manifest's path must never
// reach outside the target).
bool IsTargetPath(std::string_view path);
