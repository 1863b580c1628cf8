#include "catalog/file_entry.h"

#include <algorithm>
#include <cstdio>

#include "digest/file_md5.h"
#include "framework/file.h"
#include "framework/file_time.h"
#include "framework/path.h"
#include "framework/version_resource.h"

CFileEntry::CFileEntry(const wchar_t* path) : m_strFilePath(path ? path : L"") {}

bool CFileEntry::Load() {
    if (m_strFilePath.empty()) {
        return false;
    }
    // The digest's unshared open must come before any other open of the file.
    m_strMD5 = GetFileMD5(m_strFilePath);

    bool result = false;
    CFile file;
    if (file.Open(m_strFilePath.c_str(), CFile::modeRead | CFile::shareDenyNone)) {
        m_nLength = file.GetLength();
        m_strFileName = file.GetFileName();
        m_strRelativeDir = RelativeFolder(file.GetFilePath());
        std::replace(m_strRelativeDir.begin(), m_strRelativeDir.end(), kPathSeparator, L'/');
        file.Close();
        if (SUCCEEDED(ReadVersionInfo(m_strFilePath.c_str(), &m_fixedInfo))) {
            result = true;
        }
    }
    if (SUCCEEDED(ReadLastWriteTime(m_strFilePath.c_str(), &m_ftLastWrite))) {
        result = true;
    }
    return result;
}

std::wstring CFileEntry::RelativeFolder(const std::wstring& path) const {
    const long long nameLength = static_cast<long long>(m_strFileName.size());
    std::wstring_view below;
    if (IsPathBelow(path, m_strRootFolder, &below)) {
        return std::wstring(
            below.substr(0, below.size() - std::min<size_t>(below.size(), nameLength)));
    }
    // A file outside the added folder: cut at the first occurrence of the root name.
    const size_t found = path.find(m_strRootName);
    const long long position = found == std::wstring::npos ? -1 : static_cast<long long>(found);
    const long long start =
        std::max(0LL, position + static_cast<long long>(m_strRootName.size()) + 1);
    const long long count = static_cast<long long>(path.size()) - nameLength - start;
    if (count <= 0 || start >= static_cast<long long>(path.size())) {
        return {};
    }
    return path.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

HRESULT CFileEntry::ReadVersionInfo(const wchar_t* path, VS_FIXEDFILEINFO* info) {
    VS_FIXEDFILEINFO read;
    if (!ReadFixedFileInfo(path, &read)) {
        return HResultFromLastError();
    }
    *info = read;
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%u.%u.%u.%u", info->dwFileVersionMS >> 16,
                  info->dwFileVersionMS & 0xFFFF, info->dwFileVersionLS >> 16,
                  info->dwFileVersionLS & 0xFFFF);
    m_strFileVersion = text;
    return S_OK;
}

HRESULT CFileEntry::ReadLastWriteTime(const wchar_t* path, FILETIME* lastWrite) {
    FILETIME read;
    if (!GetLastWriteTime(path, &read)) {
        return HResultFromLastError();
    }
    *lastWrite = read;
    return S_OK;
}

HRESULT CFileEntry::HResultFromLastError() {
    const HRESULT result = HRESULT_FROM_WIN32(GetLastError());
    return FAILED(result) ? result : E_FAIL;
}
