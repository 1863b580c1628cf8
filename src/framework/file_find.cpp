/*
 * Takes a sorted snapshot of one folder and steps through it with a cursor. FindFile fills the
 * item list in one go, and the other methods read only that list, so later changes on disk don't
 * show until the next FindFile. The cursor counts the names already handed out: at 0 there is no
 * current item, and the accessors then give FALSE or an empty string.
 */
#include "framework/file_find.h"

#include <algorithm>

#include "framework/fault_injection.h"
#include "framework/name_order.h"
#include "framework/path.h"

namespace {

bool IsDotsName(const std::wstring& name) {
    return name == L"." || name == L"..";
}

}  // namespace

BOOL CFileFind::FindFile(const wchar_t* pattern) {
    Close();
    const std::wstring fullPattern = GetFullPath(pattern ? pattern : L"");
    const size_t separator = fullPattern.find_last_of(kPathSeparator);
    if (separator == std::wstring::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring folder = fullPattern.substr(0, separator + 1);
    std::vector<CItem> items;
    // The injected fault is asked for first, so when there is one the folder isn't read at all.
    if (InjectedFault(FileOperation::Enumerate, folder) != ERROR_SUCCESS ||
        !ReadFolderNative(folder, fullPattern.substr(separator + 1), &items)) {
        return FALSE;
    }
    if (items.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // "." and ".." first, then the names in NTFS order. The dots are set apart once, not
    // asked for again in every comparison.
    const auto names = std::partition(items.begin(), items.end(),
                                      [](const CItem& item) { return IsDotsName(item.m_strName); });
    const auto inOrder = [](const CItem& a, const CItem& b) {
        return CompareNtfsOrder(a.m_strName, b.m_strName) < 0;
    };
    std::sort(items.begin(), names, inOrder);
    std::sort(names, items.end(), inOrder);
    // The members are filled only after every check has passed. A failed call therefore leaves the
    // object closed, as Close at the top made it.
    m_strFolder = folder;
    m_items = std::move(items);
    return TRUE;
}

BOOL CFileFind::FindNextFile() {
    // The cursor stops at the item count. With three items the calls return TRUE, TRUE, FALSE, and
    // a fourth returns FALSE again with the third item still current.
    if (m_nNext < m_items.size()) {
        ++m_nNext;
    }
    return m_nNext < m_items.size();
}

BOOL CFileFind::MatchesMask(DWORD mask) const {
    const CItem* item = Current();
    return item && (item->m_dwAttributes & mask) != 0;
}

BOOL CFileFind::IsDots() const {
    const CItem* item = Current();
    return item && (item->m_dwAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsDotsName(item->m_strName);
}

std::wstring CFileFind::GetFilePath() const {
    const CItem* item = Current();
    std::wstring path;
    if (item) {
        // At its exact size: a catalogue keeps the path of every file it lists.
        path.reserve(m_strFolder.size() + item->m_strName.size());
        path.append(m_strFolder).append(item->m_strName);
    }
    return path;
}

std::vector<std::wstring> CFileFind::GetFolderPaths() const {
    std::vector<std::wstring> paths;
    for (const CItem& item : m_items) {
        if ((item.m_dwAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDotsName(item.m_strName)) {
            paths.push_back(m_strFolder + item.m_strName);
        }
    }
    return paths;
}

CFileFind& CFileFind::operator=(CFileFind&& other) noexcept {
    if (this != &other) {
        m_strFolder = std::move(other.m_strFolder);
        m_items = std::move(other.m_items);
        m_nNext = other.m_nNext;
        // Moving doesn't reset the source's cursor. Left above 0 beside an emptied list, it would
        // make Current index past the end.
        other.Close();
    }
    return *this;
}

std::wstring CFileFind::GetFileName() const {
    const CItem* item = Current();
    return item ? item->m_strName : std::wstring();
}

void CFileFind::Close() {
    m_strFolder.clear();
    m_items.clear();
    m_nNext = 0;
}
