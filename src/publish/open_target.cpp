#include "publish/open_target.h"

#include "framework/file_system.h"
#include "framework/text.h"
#include "publish/aws_credentials.h"
#include "publish/folder_target.h"
#include "publish/netrc.h"
#include "publish/s3_target.h"
#include "publish/target_url.h"
#include "publish/webdav_target.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The host of an authority, without its port.
std::string HostOf(const std::string& authority) {
    if (!authority.empty() && authority.front() == '[') {
        return authority.substr(0, authority.find(']') + 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

std::unique_ptr<CPublishTarget> OpenPublishTarget(const std::wstring& name,
                                                  const CTargetSettings& settings,
                                                  std::string* error) {
    const std::string text = Utf8FromWide(name);
    std::string lower = text.substr(0, 8);
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    const bool http = StartsWith(lower, "http://") || StartsWith(lower, "https://");
    const bool s3 = StartsWith(lower, "s3://");
    if (!http && !s3) {
        if (!IsFolder(name)) {
            *error = "the target folder " + text + " does not exist";
            return nullptr;
        }
        return std::make_unique<CFolderTarget>(name);
    }
    CTargetUrl url;
    if (!ParseTargetUrl(text, &url)) {
        *error = "not a target URL: " + RedactUrl(text);
        return nullptr;
    }
    if (url.bHasUserInfo) {
        *error = "the target URL " + RedactUrl(text) +
                 " carries credentials; give them in ~/.netrc or TARNVEL_WEBDAV_USER and "
                 "TARNVEL_WEBDAV_PASSWORD (for S3: AWS_ACCESS_KEY_ID and "
                 "AWS_SECRET_ACCESS_KEY, or ~/.aws/credentials) instead";
        return nullptr;
    }
    if (http) {
        std::string loginError;
        std::optional<CLogin> login = FindWebDavLogin(HostOf(url.strAuthority), &loginError);
        if (!loginError.empty()) {
            *error = loginError;
            return nullptr;
        }
        const std::string base = url.strScheme + "://" + url.strAuthority +
                                 (url.strPath.empty() ? "" : "/" + url.strPath);
        return std::make_unique<CWebDavTarget>(base, std::move(login), settings.http);
    }
    CTargetUrl endpoint;
    if (!settings.strS3Endpoint.empty() &&
        (!ParseTargetUrl(settings.strS3Endpoint, &endpoint) ||
         (endpoint.strScheme != "http" && endpoint.strScheme != "https") || endpoint.bHasUserInfo ||
         !endpoint.strPath.empty())) {
        *error = "not an S3 endpoint (http[s]://HOST[:PORT], without credentials): " +
                 RedactUrl(settings.strS3Endpoint);
        return nullptr;
    }
    std::optional<CAwsCredentials> credentials = FindAwsCredentials(error);
    if (!credentials) {
        return nullptr;
    }
    CS3Location location;
    location.strEndpoint = settings.strS3Endpoint.empty()
                               ? "https://s3." + settings.strS3Region + ".amazonaws.com"
                               : settings.strS3Endpoint;
    while (!location.strEndpoint.empty() && location.strEndpoint.back() == '/') {
        location.strEndpoint.pop_back();
    }
    location.strBucket = url.strAuthority;
    location.strPrefix = url.strPath;
    location.strRegion = settings.strS3Region;
    location.strAcl = settings.strS3Acl;
    return std::make_unique<CS3Target>(std::move(location), std::move(*credentials), settings.http);
}
