#include "publish/netrc.h"

#include <vector>

#include "framework/environment.h"
#include "framework/file_exception.h"
#include "framework/file_system.h"
#include "framework/text.h"
#include "manifest/bounded_read.h"

namespace {

// The most bytes of a netrc or credentials file that are read.
constexpr ULONGLONG kMaxFileBytes = 1 << 20;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The file that holds the logins.
std::wstring NetrcPath() {
    if (std::optional<std::wstring> path = GetEnvironmentText(L"NETRC")) {
        return *path;
    }
#ifdef _WIN32
    return GetHomeFolder() + L"\\_netrc";
#else
    return GetHomeFolder() + L"/.netrc";
#endif
}

}  // namespace

std::optional<CLogin> FindNetrcLogin(std::string_view text, std::string_view host) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
        const std::string_view token = text.substr(start, i - start);
        if (token == "macdef") {
            // The macro's body runs to the next empty line.
            const size_t end = text.find("\n\n", i);
            i = end == std::string_view::npos ? text.size() : end;
            continue;
        }
        tokens.push_back(token);
    }
    std::optional<CLogin> fallback;
    for (size_t t = 0; t < tokens.size();) {
        const bool machine = tokens[t] == "machine" && t + 1 < tokens.size();
        if (!machine && tokens[t] != "default") {
            ++t;
            continue;
        }
        const bool matches = machine ? tokens[t + 1] == host : true;
        t += machine ? 2 : 1;
        CLogin login;
        while (t < tokens.size() && tokens[t] != "machine" && tokens[t] != "default") {
            if (t + 1 < tokens.size() && tokens[t] == "login") {
                login.strUser = tokens[t + 1];
                t += 2;
            } else if (t + 1 < tokens.size() && tokens[t] == "password") {
                login.strPassword = tokens[t + 1];
                t += 2;
            } else {
                t += tokens[t] == "account" ? 2 : 1;
            }
        }
        if (matches && machine) {
            return login;
        }
        if (matches && !fallback) {
            fallback = login;
        }
    }
    return fallback;
}

std::optional<CLogin> FindWebDavLogin(std::string_view host, std::string* error) {
    if (std::optional<std::wstring> user = GetEnvironmentText(L"TARNVEL_WEBDAV_USER")) {
        return CLogin{Utf8FromWide(*user),
                      Utf8FromWide(GetEnvironmentText(L"TARNVEL_WEBDAV_PASSWORD").value_or(L""))};
    }
    const std::wstring path = NetrcPath();
    if (GetTargetKind(path) == PathKind::missing) {
        return std::nullopt;
    }
    std::string text;
    try {
        const CBoundedRead read = ReadFileWithin(path, kMaxFileBytes, &text);
        if (read.m_outcome != CBoundedRead::read) {
            *error = "cannot read " + Utf8FromWide(path);
            return std::nullopt;
        }
    } catch (const CFileException& exception) {
        *error = exception.what();
        return std::nullopt;
    }
    return FindNetrcLogin(text, host);
}
