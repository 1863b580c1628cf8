// A seam for tests: makes chosen file operations fail with a chosen operating-system error.
// The product never sets a hook; each operation then costs one check of an empty function.
#pragma once

#include <functional>
#include <string>

#include "framework/platform_types.h"

// Enumerate: reading the names of a folder (CFileFind::FindFile, given the folder's path).
// Rename and Remove: replacing and removing files (file_system.h, given the source path).
enum class FileOperation { Open, Read, Write, Length, Close, Enumerate, Rename, Remove };

// Called before each operation on `path`; returns 0 to let it run, or the Win32 error it
// fails with.
using FaultHook = std::function<DWORD(FileOperation operation, const std::wstring& path)>;

// Installs `hook` (an empty one removes it). Not thread-safe: tests install it before the
// code under test runs.
void SetFaultHook(FaultHook hook);

// The error that the installed hook injects into `operation`, 0 when none. Sets the last
// error when it injects one.
DWORD InjectedFault(FileOperation operation, const std::wstring& path);
