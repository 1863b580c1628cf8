// CFile: a file opened by path with an access mode and a share mode, read and written in
// bytes. A failed Open is reported by its result (and the optional exception object); read,
// write, length and close failures raise CFileException.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/fault_injection.h"
#include "framework/file_exception.h"
#include "framework/file_identity.h"
#include "framework/platform_types.h"

// Whether an open can keep other opens of a file out (share modes): true on Windows. Where
// it cannot, one open of a file may serve everything that is read of it.
extern const bool kShareModesExist;

// What an open file is, as far as a check for changes compares it.
struct CFileState {
    ULONGLONG m_nLength = 0;
    FILETIME m_ftLastWrite{};
    CFileIdentity m_identity;

    bool operator==(const CFileState& other) const {
        return m_nLength == other.m_nLength &&
               m_ftLastWrite.dwLowDateTime == other.m_ftLastWrite.dwLowDateTime &&
               m_ftLastWrite.dwHighDateTime == other.m_ftLastWrite.dwHighDateTime &&
               m_identity == other.m_identity;
    }
};

class CFile {
  public:
    // Open flags: one access mode, one share mode, and optionally modeCreate or
    // modeCreateNew.
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,
        // Creates a new file, failing (ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS) when
        // anything of that name exists, a link included: nothing is ever written through a
        // name that someone else prepared.
        modeCreateNew = 0x2000,
    };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // Closes the file if it is still open, never throwing.
    virtual ~CFile();

    // Opens `path`. modeCreate creates the file, or empties it when it exists. A share mode
    // of 0 (shareCompat or shareExclusive) admits no other open of the file meanwhile; share
    // modes have no effect where the platform has none. Only regular files are opened.
    // Returns FALSE on failure, with the last error set and, when `error` is given, its
    // fields filled.
    BOOL Open(const wchar_t* path, UINT openFlags, CFileException* error = nullptr);

    // Reads up to `count` bytes; returns how many were read, 0 at the end of the file.
    UINT Read(void* buffer, UINT count);
    // Writes all `count` bytes.
    void Write(const void* buffer, UINT count);
    // Forces written data to the storage device.
    void Flush();
    // The file's length in bytes.
    ULONGLONG GetLength() const;
    // The open file's length, last-write time (as GetLastWriteTime reports it) and identity;
    // the identity, which an open handle keeps, may be the one read before. Raises
    // CFileException like GetLength.
    CFileState GetState() const;
    // The state as it was when the file was opened: read by the open itself where it reads
    // it anyway, otherwise now, as GetState.
    CFileState GetStateAtOpen() const;
    // The state of the file or directory that `path` names now, links and junctions
    // followed, read without opening it for its contents. Returns false, with the last
    // error set, when it cannot be read.
    static bool GetPathState(const std::wstring& path, CFileState* state);
    // The last component of the path, with its extension.
    std::wstring GetFileName() const;
    // The fully qualified path of the open file.
    std::wstring GetFilePath() const { return m_strFilePath; }

    // Closes the file; raises CFileException when the system reports an error.
    void Close();
    // Closes the file and ignores any error.
    void Abort();

    bool IsOpen() const { return m_hFile != kInvalidHandle; }
    // The native handle, for the platform layer: a HANDLE on Windows, a descriptor elsewhere.
    std::intptr_t GetHandle() const { return m_hFile; }

  private:
    // The platform's half: each sets the last error on failure.
    bool OpenNative(const std::wstring& fullPath, UINT openFlags);
    bool ReadNative(void* buffer, UINT count, UINT* read);
    bool WriteNative(const void* buffer, UINT count);
    bool FlushNative();
    bool LengthNative(ULONGLONG* length) const;
    bool StateNative(CFileState* state) const;
    // The state at the open when OpenNative read it; false when it did not.
    bool StateAtOpenNative(CFileState* state) const;
    // Releases the handle in every case; false when the system reported an error.
    bool CloseNative();

    [[noreturn]] void ThrowLastError() const;
    // Throws when the test seam injects a failure into `operation`.
    void CheckInjectedFault(FileOperation operation) const;

    // The native handle: a HANDLE on Windows, a descriptor elsewhere.
    static constexpr std::intptr_t kInvalidHandle = -1;
    std::intptr_t m_hFile = kInvalidHandle;
    std::wstring m_strFilePath;
    // What the open read of the file where it reads the state anyway; see GetStateAtOpen.
    CFileState m_openState;
    // Where reading a handle's identity costs more than the rest of its state, the open
    // handle's identity once read: it cannot change while the handle is open.
    mutable std::optional<CFileIdentity> m_handleIdentity;
};
