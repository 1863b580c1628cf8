// CFileEntry: one catalogued file and what is measured about it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/platform_types.h"

class CFileMD5Stream;

class CFileEntry {
  public:
    // Stores `path` (a null path is taken as empty); every other member starts empty or zero.
    explicit CFileEntry(const wchar_t* path);
    // Takes `path` over, sized to its length.
    explicit CFileEntry(std::wstring path);
    virtual ~CFileEntry() = default;

    // Measures the file named by m_strFilePath: digest, length, name, relative folder,
    // version and last-write time. Set m_strRootName first. `rootFolder` is the full path
    // of the folder the operator added (empty when the file was added on its own): the
    // relative folder is the part of the path below it. Returns true when (the file could
    // be opened and its version resource read) or its last-write time could be read; false
    // for an empty path, touching nothing. A file that changes while it is read is read
    // again, as LoadDigested says. CFileException from the file layer passes to the caller.
    bool Load(std::wstring_view rootFolder = {});
    // Load for a file whose digest was taken elsewhere: `stream` has been read to its end
    // and its digest is `md5`. Checks the stream for a change, then measures the rest:
    // where share modes do not exist through the stream's open file alone, elsewhere
    // through the opens that Load makes after closing the stream. Gives the members and
    // the result that Load gives for the same file.
    //
    // A file that changed while it was read is read again, as Load does it, up to
    // kMaxReads reads in all, until a read sees no change and gives the digest of the read
    // before it. A file that never settles keeps no measurement of any read: its digest
    // and version stay empty and its length 0, with m_bKeptChanging set; its name and
    // relative folder are still stored and the result is true.
    bool LoadDigested(std::wstring md5, CFileMD5Stream& stream, std::wstring_view rootFolder);

    // How many times at most a file is read for its digest.
    static constexpr int kMaxReads = 3;

    // Reads the fixed version information of `path` into `info` and formats m_strFileVersion.
    HRESULT ReadVersionInfo(const wchar_t* path, VS_FIXEDFILEINFO* info);
    // Reads the last-write time of `path` into `lastWrite`.
    HRESULT ReadLastWriteTime(const wchar_t* path, FILETIME* lastWrite);
    // The result code of the calling thread's last error; E_FAIL when that is no failure.
    static HRESULT HResultFromLastError();

    // Last component of the folder the operator added.
    std::wstring m_strRootName;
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
    // The file kept changing while it was read for its digest (length, write time or, where
    // files can be replaced meanwhile, identity, or the digest of the read before): no read
    // settled, so m_strMD5 was left empty.
    bool m_bKeptChanging = false;

  private:
    // Load's steps after the digest: length, name and relative folder through a shared
    // open, then the version and the last-write time.
    bool MeasureAfterDigest(std::wstring_view rootFolder);
    // LoadDigested's steps after a read that saw no change, its digest stored.
    bool MeasureDigested(CFileMD5Stream& stream, std::wstring_view rootFolder);
    // Reads the file again after a read that saw it change and gave `previous`, the first
    // of kMaxReads, and measures it as LoadDigested says.
    bool ReadUntilSettled(std::wstring previous, std::wstring_view rootFolder);
    // Stores the relative folder of the file open as `openPath`, "/"-separated.
    void SetRelativeDir(const std::wstring& openPath, std::wstring_view rootFolder);
    // Stores `read` in `info` and formats m_strFileVersion from it.
    void StoreVersionInfo(const VS_FIXEDFILEINFO& read, VS_FIXEDFILEINFO* info);
};
