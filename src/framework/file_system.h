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

// Renames the file `from` to `to` only when nothing of the name `to` exists, a link
// included, in one step. Both must be on the same volume. Returns false, with the last
// error set (ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS when `to` exists), when the file
// cannot be renamed; both paths are then as they were.
bool MoveFileNew(const std::wstring& from, const std::wstring& to);

// Forces the folder `path`'s list of names to the storage device, so that the renames and
// removals done in it survive a power cut. A Write operation for the seam. Returns false,
// with the last error set, when the system reports an error. Windows writes a folder's
// names through on each MoveFileReplacing and has nothing more to force.
bool FlushFolder(const std::wstring& path);

// What a path names itself, a link or junction not followed.
enum class PathKind {
    // Nothing of that name exists.
    missing,
    // A regular file.
    file,
    // A folder.
    folder,
    // Anything else: a link or junction, a FIFO, socket or device (on Windows also a name
    // that Windows keeps for a device), or a name that cannot be examined.
    other,
};

// The kind of item that `path` names, links not followed.
PathKind GetPathKind(const std::wstring& path);

// Removes the file `path`. Returns false, with the last error set, when it cannot be removed
// (ERROR_FILE_NOT_FOUND when there is none).
bool RemoveFile(const std::wstring& path);

// The length of the file `path` in bytes (through links); 0 when it cannot be read. For an
// estimate before the files are read: no fault is injected here.
std::uint64_t GetFileLengthOrZero(const std::wstring& path);

// Whether `path` names an existing folder (a link to one counts).
bool IsFolder(const std::wstring& path);

// The kind of item that `path` names, following links; `other` is then a FIFO, socket or
// device (on Windows also a name that Windows keeps for a device, see IsReservedFileName).
// For messages: no fault is injected here.
PathKind GetTargetKind(const std::wstring& path);

// Creates the folder `path`; its parent must exist. Returns false, with the last error set,
// when it cannot be created (ERROR_ALREADY_EXISTS when something of that name exists).
bool CreateFolder(const std::wstring& path);
