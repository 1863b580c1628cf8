/*
 * Takes the path segment that follows the first "app/games/", and gives an empty string when that
 * text or the slash closing the segment is absent.
 */
#include <string>

#include "catalog/file_catalog.h"

std::wstring CFileCatalog::GetKindName(const std::wstring& relativeDir) {
    static constexpr std::wstring_view kGames = L"app/games/";
    const size_t match = relativeDir.find(kGames);
    if (match == std::wstring::npos) {
        return {};
    }
    const size_t start = match + kGames.size();
    const size_t end = relativeDir.find(L'/', start);
    if (end == std::wstring::npos) {
        return {};
    }
    return relativeDir.substr(start, end - start);
}
