// Logins for WebDAV servers, from where the ecosystem's tools keep them: the environment
// (TARNVEL_WEBDAV_USER, TARNVEL_WEBDAV_PASSWORD) or the netrc file (~/.netrc, or the file
// that NETRC names; %USERPROFILE%\_netrc on Windows). Never from the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct CLogin {
    std::string strUser;
    std::string strPassword;
};

// The login for `host` (a name without a port) in the netrc text `text`: the first
// "machine HOST" entry, else the "default" entry; nothing when neither is there. Tokens are
// separated by blanks and line ends; "account" is ignored and a "macdef" is skipped to the
// next empty line.
std::optional<CLogin> FindNetrcLogin(std::string_view text, std::string_view host);

// The login for `host` from the environment when TARNVEL_WEBDAV_USER is set, else from the
// netrc file when it exists and names the host; nothing otherwise. A netrc file that cannot
// be read gives nothing and sets `error` to say so (it never holds a password).
std::optional<CLogin> FindWebDavLogin(std::string_view host, std::string* error);
