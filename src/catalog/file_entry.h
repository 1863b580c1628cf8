// CFileEntry: one catalogued file and what is measured about it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/platform_types.h"

class CFileEntry {
  public:
    // Stores `path` (a null path is taken as empty); every other member starts empty or zero.
    explicit CFileEntry(const wchar_t* path);
    virtual ~CFileEntry() = default;

    // Measures the file named by m_strFilePath: digest, length, name, relative folder,
    // version and last-write time. Set m_strRootName (and m_strRootFolder) first. Returns
    // true when (the file could be opened and its version resource read) or its last-write
    // time could be read; false for an empty path, touching nothing. CFileException from
    // the file layer passes to the caller.
    bool Load();

    // Reads the fixed version information of `path` into `info` and formats m_strFileVersion.
    HRESULT ReadVersionInfo(const wchar_t* path, VS_FIXEDFILEINFO* info);
    // Reads the last-write time of `path` into `lastWrite`.
    HRESULT ReadLastWriteTime(const wchar_t* path, FILETIME* lastWrite);
    // The result code of the calling thread's last error; E_FAIL when that is no failure.
    static HRESULT HResultFromLastError();

    // Last component of the folder the operator added.
    std::wstring m_strRootName;
    // Full path of the folder the operator added; empty when the entry was added on its own.
    // The relative folder is the part of the path below it.
    std::wstring m_strRootFolder;
    VS_FIXEDFILEINFO m_fixedInfo{};
    std::uint64_t m_nLength = 0;
    std::wstring m_strFileName;
    std::wstring m_strFileVersion;
    // Folder of the file below the root, "/"-separated, empty or ending with "/".
    std::wstring m_strRelativeDir;
    FILETIME m_ftLastWrite{};
    std::wstring m_strFilePath;
    std::wstring m_strURL;
    std::wstring m_strMD5;

  private:
    // The folder part of `path` below the root, still with the platform's separators.
    std::wstring RelativeFolder(const std::wstring& path) const;
};
