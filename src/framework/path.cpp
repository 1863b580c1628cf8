/*
 * Compares, keys and hashes paths through one per-character fold, so that an index built on the
 * key or the hash agrees with the direct comparison. FileNameKey stands apart: on Windows it
 * upper-cases with the wider mapping of the name order. The remaining functions split paths at the
 * platform's separator.
 */
#include "framework/path.h"

#include "framework/name_order.h"

wchar_t FoldPathCharacter(wchar_t c) {
#ifdef _WIN32
    // Windows file systems ignore case; the catalogue folds ASCII letters only.
    if (c >= L'A' && c <= L'Z') {
        return static_cast<wchar_t>(c - L'A' + L'a');
    }
#endif
    return c;
}

bool IsSamePath(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldPathCharacter(a[i]) != FoldPathCharacter(b[i])) {
            return false;
        }
    }
    return true;
}

std::wstring PathComparisonKey(std::wstring_view path) {
    std::wstring key(path);
    for (wchar_t& c : key) {
        c = FoldPathCharacter(c);
    }
    return key;
}

std::wstring FileNameKey(std::wstring_view name) {
    std::wstring key(name);
#ifdef _WIN32
    for (wchar_t& c : key) {
        c = static_cast<wchar_t>(UpcaseCodeUnit(static_cast<char16_t>(c)));
    }
#endif
    return key;
}

std::size_t PathHash(std::wstring_view path) {
#ifdef _WIN32
    return std::hash<std::wstring>{}(PathComparisonKey(path));
#else
    return std::hash<std::wstring_view>{}(path);
#endif
}

bool IsPathBelow(std::wstring_view path, std::wstring_view folder, std::wstring_view* rest) {
    if (folder.empty() || path.size() <= folder.size() ||
        !IsSamePath(path.substr(0, folder.size()), folder)) {
        return false;
    }
    size_t start = folder.size();
    if (folder.back() != kPathSeparator) {
        // The length check above keeps this index in range. For "/pub/updates/a.txt" and the
        // folder "/pub/update" it finds "s", so a shared prefix alone does not count.
        if (path[start] != kPathSeparator) {
            return false;
        }
        // A path that ends with this separator is still below the folder, with an empty rest.
        ++start;
    }
    *rest = path.substr(start);
    return true;
}

std::wstring GetLastComponent(const std::wstring& path) {
    const size_t separator = path.find_last_of(kPathSeparator);
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}
