// The metadata that prove a file unchanged since it was last seen: its identity, length,
// last-write time and change time, read by path without opening the file for its contents.
#pragma once

#include <cstdint>
#include <string>

#include "framework/file_identity.h"

struct CFileStamp {
    CFileIdentity m_identity;
    std::uint64_t m_nLength = 0;
    // Times in ticks of kFileStampTicksPerSecond on the platform's own scale: nanoseconds
    // since 1970 on Linux, 100-nanosecond ticks since 1601 on Windows.
    std::int64_t m_nWriteTime = 0;
    // The last change of the file's contents or metadata (a rename included): st_ctime on
    // Linux, ChangeTime on Windows. No program can set it back.
    std::int64_t m_nChangeTime = 0;

    bool operator==(const CFileStamp&) const = default;
};

// How many stamp ticks make one second.
extern const std::int64_t kFileStampTicksPerSecond;

// Reads the stamp of the regular file at `path`, links followed, and in `resolution` the
// step of its file system's timestamps in ticks (2 s on FAT, 100 ns on NTFS; on Linux one
// second when the times carry no fraction, else one tick). On Linux the file is not opened;
// on Windows it is opened as the digest opens it, sharing nothing, and only its metadata
// read, so that a file another program holds open is refused as measuring refuses it.
// Returns false, with the last error set, when the stamp cannot be read or `path` is not a
// regular file.
bool ReadFileStamp(const std::wstring& path, CFileStamp* stamp, std::int64_t* resolution);

// The present moment of the file system that holds the folder of `path`, by its own clock:
// creates the new file `path`, reads the change time that the file system gave it, and
// removes it. Stores that time in `moment` and the volume in `volume` (as CFileIdentity
// has it). Returns false, with the last error set, when no file can be made there; nothing
// is left behind. Not a seam for faults: it changes nothing that a failure could harm.
bool ReadFileSystemNow(const std::wstring& path, std::int64_t* moment, std::uint64_t* volume);

// The present moment on the stamps' scale, from the system clock.
std::int64_t GetFileStampNow();
