/*
 * Both functions use the same section and key, so a URL that one stores is found by the other.
 */
#include "manifest/update_url_setting.h"

#include "framework/profile.h"

std::wstring ReadUpdateUrl(const std::wstring& path) {
    return ReadProfileString(path, kUpdateUrlSection, kUpdateUrlKey, kDefaultUpdateUrl);
}

bool WriteUpdateUrl(const std::wstring& path, const std::wstring& url) {
    return WriteProfileString(path, kUpdateUrlSection, kUpdateUrlKey, url);
}
