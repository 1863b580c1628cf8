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
    // for an empty path, touching nothing. CFileException from the file layer passes to the
    // caller.
    //
    // Measuring is one step whichever way the digest is taken: OpenForDigest, the digest of
    // the stream's bytes (here, or many files at once elsewhere), then LoadDigested; or
    // LoadUndigested when the open fails.
    bool Load(std::wstring_view rootFolder = {});
    // Opens the file for its digest, with no sharing. On failure notes a refusal (see
    // m_bSharingRefused) and returns false.
    bool OpenForDigest(CFileMD5Stream& stream);
    // Measures the rest once the digest of `stream`, opened by OpenForDigest and read to its
    // end, is `md5`. Checks the stream for a change, then measures through the stream's
    // open file where share modes do not exist, elsewhere through the opens that follow
    // the digest (the stream closed first).
    //
    // A file that changed while it was read is read again, up to kMaxReads reads in all,
    // until a read sees no change and gives the digest of the read before it. A file that
    // never settles keeps no measurement of any read: its digest and version stay empty and
    // its length 0, with m_bKeptChanging set; its name and relative folder are still stored
    // and the result is true.
    bool LoadDigested(std::wstring md5, CFileMD5Stream& stream, std::wstring_view rootFolder);
    // Measures what can be measured of a file that could not be opened for its digest: its
    // digest stays empty.
    bool LoadUndigested(std::wstring_view rootFolder);

    // Takes what an earlier measuring of this same, unchanged file produced: its digest
    // `md5`, `length`, `lastWrite` and, when `version` is given, its version. The name and
    // relative folder come from the path as Load's would. Opens nothing.
    void LoadRemembered(std::wstring md5, std::uint64_t length, const FILETIME& lastWrite,
                        const VS_FIXEDFILEINFO* version, std::wstring_view rootFolder);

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
    // An open of the file was refused because another handle held it (share modes, which
    // exist on Windows only): a measurement made while other files were open may then
    // differ from one made alone, since one of them may have been this same file.
    bool m_bSharingRefused = false;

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
    // Notes a refusal in m_bSharingRefused when `error` is a sharing violation.
    void NoteRefusal(DWORD error);
    // Stores `read` in `info` and formats m_strFileVersion from it.
    void StoreVersionInfo(const VS_FIXEDFILEINFO& read, VS_FIXEDFILEINFO* info);
};
