#include "publish/aws_credentials.h"

#include "framework/environment.h"
#include "framework/file_exception.h"
#include "framework/file_system.h"
#include "framework/text.h"
#include "manifest/bounded_read.h"

namespace {

constexpr ULONGLONG kMaxFileBytes = 1 << 20;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Variable(const wchar_t* name) {
    return Utf8FromWide(GetEnvironmentText(name).value_or(L""));
}

}  // namespace

std::optional<CAwsCredentials> ParseAwsCredentials(std::string_view text,
                                                   std::string_view profile) {
    CAwsCredentials credentials;
    bool inProfile = false;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            inProfile = Trimmed(line.substr(1, line.size() - 2)) == profile;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inProfile || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view name = Trimmed(line.substr(0, equals));
        const std::string value(Trimmed(line.substr(equals + 1)));
        if (name == "aws_access_key_id") {
            credentials.strAccessKeyId = value;
        } else if (name == "aws_secret_access_key") {
            credentials.strSecretAccessKey = value;
        } else if (name == "aws_session_token") {
            credentials.strSessionToken = value;
        }
    }
    if (credentials.strAccessKeyId.empty() || credentials.strSecretAccessKey.empty()) {
        return std::nullopt;
    }
    return credentials;
}

std::optional<CAwsCredentials> FindAwsCredentials(std::string* error) {
    CAwsCredentials fromEnvironment{Variable(L"AWS_ACCESS_KEY_ID"),
                                    Variable(L"AWS_SECRET_ACCESS_KEY"),
                                    Variable(L"AWS_SESSION_TOKEN")};
    if (!fromEnvironment.strAccessKeyId.empty() && !fromEnvironment.strSecretAccessKey.empty()) {
        return fromEnvironment;
    }
#ifdef _WIN32
    const wchar_t* kDefaultFile = L"\\.aws\\credentials";
#else
    const wchar_t* kDefaultFile = L"/.aws/credentials";
#endif
    const std::wstring path =
        GetEnvironmentText(L"AWS_SHARED_CREDENTIALS_FILE").value_or(GetHomeFolder() + kDefaultFile);
    std::string profile = Variable(L"AWS_PROFILE");
    if (profile.empty()) {
        profile = "default";
    }
    const std::string where =
        "no S3 credentials: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY "
        "are not set, and " +
        Utf8FromWide(path);
    std::string text;
    try {
        if (GetTargetKind(path) == PathKind::missing) {
            *error = where + " does not exist";
            return std::nullopt;
        }
        if (ReadFileWithin(path, kMaxFileBytes, &text).m_outcome != CBoundedRead::read) {
            *error = where + " cannot be read";
            return std::nullopt;
        }
    } catch (const CFileException& exception) {
        *error = where + " cannot be read: " + exception.what();
        return std::nullopt;
    }
    std::optional<CAwsCredentials> credentials = ParseAwsCredentials(text, profile);
    if (!credentials) {
        *error = where + " has no key id and secret in its profile [" + profile + "]";
    }
    return credentials;
}
