// Reading a whole file that must not exceed a size limit: the memory taken stays within
// the limit, also when the file is larger than its length said or grows while it is read.
#pragma once

#include <string>

#include "framework/platform_types.h"

class CFile;

struct CBoundedRead {
    enum Outcome {
        read,
        // The file could not be opened; `m_dwError` says why.
        cannotOpen,
        // The file is larger than the limit: `m_nLength` is its length, or, when it grew
        // while it was read, the number of bytes that it had when the read stopped.
        tooLarge,
    };

    Outcome m_outcome = read;
    DWORD m_dwError = ERROR_SUCCESS;
    ULONGLONG m_nLength = 0;
    // For tooLarge: whether the file grew past the limit while it was read.
    bool m_bGrew = false;
};

// Reads the whole of `path` into `bytes` when it holds at most `limit` bytes. A file whose
// length is above the limit is not read at all; one that grows past it is read no further
// than one byte beyond it, and `bytes` is then emptied. Read errors raise CFileException.
CBoundedRead ReadFileWithin(const std::wstring& path, ULONGLONG limit, std::string* bytes);

// Reads from the open `file` into `data` until `count` bytes are read or the file ends, and
// returns how many were read. Read errors raise CFileException.
std::size_t ReadUpTo(CFile& file, void* data, std::size_t count);
