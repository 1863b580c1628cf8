#include "catalog/file_entry.h"

#include <algorithm>
#include <cstdio>

#include "digest/file_md5.h"
#include "digest/file_md5_stream.h"
#include "framework/file.h"
#include "framework/file_time.h"
#include "framework/path.h"
#include "framework/version_resource.h"

CFileEntry::CFileEntry(const wchar_t* path) : m_strFilePath(path ? path : L"") {}

CFileEntry::CFileEntry(std::wstring path) : m_strFilePath(std::move(path)) {
    m_strFilePath.shrink_to_fit();
}

bool CFileEntry::Load(std::wstring_view rootFolder) {
    if (m_strFilePath.empty()) {
        return false;
    }
    // The digest's unshared open must come before any other open of the file.
    CFileMD5Stream stream;
    if (!OpenForDigest(stream)) {
        return LoadUndigested(rootFolder);
    }
    return LoadDigested(ReadFileMD5(stream), stream, rootFolder);
}

bool CFileEntry::OpenForDigest(CFileMD5Stream& stream) {
    if (stream.Open(m_strFilePath)) {
        return true;
    }
    NoteRefusal(GetLastError());
    return false;
}

bool CFileEntry::LoadDigested(std::wstring md5, CFileMD5Stream& stream,
                              std::wstring_view rootFolder) {
    if (stream.EndAndCheckChanged()) {
        stream.File().Close();
        return ReadUntilSettled(std::move(md5), rootFolder);
    }
    m_strMD5 = std::move(md5);
    return MeasureDigested(stream, rootFolder);
}

bool CFileEntry::LoadUndigested(std::wstring_view rootFolder) {
    m_strMD5.clear();
    return MeasureAfterDigest(rootFolder);
}

void CFileEntry::LoadRemembered(std::wstring md5, std::uint64_t length, const FILETIME& lastWrite,
                                const VS_FIXEDFILEINFO* version, std::wstring_view rootFolder) {
    m_strMD5 = std::move(md5);
    m_nLength = length;
    m_ftLastWrite = lastWrite;
    if (version) {
        StoreVersionInfo(*version, &m_fixedInfo);
    }
    // The path that an open of the file would give.
    const std::wstring fullPath = GetFullPath(m_strFilePath);
    m_strFileName = GetLastComponent(fullPath);
    SetRelativeDir(fullPath, rootFolder);
}

void CFileEntry::NoteRefusal(DWORD error) {
    if (error == ERROR_SHARING_VIOLATION) {
        m_bSharingRefused = true;
    }
}

bool CFileEntry::ReadUntilSettled(std::wstring previous, std::wstring_view rootFolder) {
    // A write through a shared mapping, or one within a tick of a coarse file-system clock,
    // changes a file without changing its length, write time or identity, which the check
    // of a read cannot see: once a change has been seen, a read counts only when it also
    // digests as the read before it did.
    CFileMD5Stream stream;
    for (int read = 2; read <= kMaxReads; ++read) {
        if (!OpenForDigest(stream)) {
            // Gone or held by another program now: measured as any file whose digest
            // cannot be taken.
            return LoadUndigested(rootFolder);
        }
        std::wstring md5 = ReadFileMD5(stream);
        if (!stream.EndAndCheckChanged() && md5 == previous) {
            m_strMD5 = std::move(md5);
            return MeasureDigested(stream, rootFolder);
        }
        previous = std::move(md5);
    }
    // No read describes one version of the file: nothing that any of them measured is kept.
    CFile& file = stream.File();
    m_bKeptChanging = true;
    m_strMD5.clear();
    m_nLength = 0;
    m_strFileName = file.GetFileName();
    SetRelativeDir(file.GetFilePath(), rootFolder);
    file.Close();
    return true;
}

bool CFileEntry::MeasureDigested(CFileMD5Stream& stream, std::wstring_view rootFolder) {
    CFile& file = stream.File();
    if (kShareModesExist) {
        file.Close();
        return MeasureAfterDigest(rootFolder);
    }
    // The digest's open serves for everything else: what Load's further opens would read
    // of the same file.
    m_nLength = stream.State().m_nLength;
    m_strFileName = file.GetFileName();
    SetRelativeDir(file.GetFilePath(), rootFolder);
    // Only an executable's signature can begin a version resource's file: the others need
    // no probe to fail.
    VS_FIXEDFILEINFO read;
    if (stream.StartsWithExecutableSignature() && ReadFixedFileInfo(file, m_nLength, &read)) {
        StoreVersionInfo(read, &m_fixedInfo);
    }
    m_ftLastWrite = stream.State().m_ftLastWrite;
    file.Close();
    // The write time was read, which alone makes the entry usable.
    return true;
}

bool CFileEntry::MeasureAfterDigest(std::wstring_view rootFolder) {
    bool result = false;
    CFile file;
    if (file.Open(m_strFilePath.c_str(), CFile::modeRead | CFile::shareDenyNone)) {
        m_nLength = file.GetLength();
        m_strFileName = file.GetFileName();
        SetRelativeDir(file.GetFilePath(), rootFolder);
        file.Close();
        if (SUCCEEDED(ReadVersionInfo(m_strFilePath.c_str(), &m_fixedInfo))) {
            result = true;
        } else {
            NoteRefusal(GetLastError());
        }
    } else {
        NoteRefusal(GetLastError());
    }
    if (SUCCEEDED(ReadLastWriteTime(m_strFilePath.c_str(), &m_ftLastWrite))) {
        result = true;
    } else {
        NoteRefusal(GetLastError());
    }
    return result;
}

void CFileEntry::SetRelativeDir(const std::wstring& openPath, std::wstring_view rootFolder) {
    const long long nameLength = static_cast<long long>(m_strFileName.size());
    std::wstring_view below;
    if (IsPathBelow(openPath, rootFolder, &below)) {
        m_strRelativeDir =
            below.substr(0, below.size() - std::min<size_t>(below.size(), nameLength));
    } else {
        // A file outside the added folder: cut at the first occurrence of the root name.
        const size_t found = openPath.find(m_strRootName);
        const long long position = found == std::wstring::npos ? -1 : static_cast<long long>(found);
        const long long start =
            std::max(0LL, position + static_cast<long long>(m_strRootName.size()) + 1);
        const long long count = static_cast<long long>(openPath.size()) - nameLength - start;
        m_strRelativeDir.clear();
        if (count > 0 && start < static_cast<long long>(openPath.size())) {
            m_strRelativeDir =
                openPath.substr(static_cast<size_t>(start), static_cast<size_t>(count));
        }
    }
    std::replace(m_strRelativeDir.begin(), m_strRelativeDir.end(), kPathSeparator, L'/');
}

HRESULT CFileEntry::ReadVersionInfo(const wchar_t* path, VS_FIXEDFILEINFO* info) {
    VS_FIXEDFILEINFO read;
    if (!ReadFixedFileInfo(path, &read)) {
        return HResultFromLastError();
    }
    StoreVersionInfo(read, info);
    return S_OK;
}

void CFileEntry::StoreVersionInfo(const VS_FIXEDFILEINFO& read, VS_FIXEDFILEINFO* info) {
    *info = read;
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%u.%u.%u.%u", info->dwFileVersionMS >> 16,
                  info->dwFileVersionMS & 0xFFFF, info->dwFileVersionLS >> 16,
                  info->dwFileVersionLS & 0xFFFF);
    m_strFileVersion = text;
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
