// Whole-file operations on paths: replacing a file by another, removing one, and the folders
// they live in. Every operation goes through the fault-injection seam, so tests can make it
// fail.
#pragma once

#include <cstdint>
#include <string>

// Renames the file `from` to `to`, replacing `to` when it exists, in one step: `to` names
// either its old file or the new one, never neither. Both must be on the same volume.
// Returns false, with the last error set, when the file cannot be renamed; both paths are
// then as they were.
bool MoveFileReplacing(const std::wstring& from, const std::wstring& to);

// Removes the file `path`. Returns false, with the last error set, when it cannot be removed
// (ERROR_FILE_NOT_FOUND when there is none).
bool RemoveFile(const std::wstring& path);

// The length of the file `path` in bytes (through links); 0 when it cannot be read. For an
// estimate before the files are read: no fault is injected here.
std::uint64_t GetFileLengthOrZero(const std::wstring& path);

// Whether `path` names an existing folder (a link to one counts).
bool IsFolder(const std::wstring& path);

// What a path names, following links.
enum class PathKind {
    // Nothing, or nothing that can be examined.
    none,
    regularFile,
    folder,
    // Anything else: a FIFO, a socket or a device (on Windows also a name that Windows
    // keeps for a device, see IsReservedFileName).
    other,
};

// What `path` names, following links. For messages: no fault is injected here.
PathKind GetPathKind(const std::wstring& path);

// Creates the folder `path`; its parent must exist. Returns false, with the last error set,
// when it cannot be created (ERROR_ALREADY_EXISTS when something of that name exists).
bool CreateFolder(const std::wstring& path);
