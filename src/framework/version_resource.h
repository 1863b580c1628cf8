// The fixed part of a file's version resource.
#pragma once

#include "framework/file.h"
#include "framework/platform_types.h"

// Reads the VS_FIXEDFILEINFO of the version resource of the executable or library at `path`
// into `info`. Returns false, with the last error set, when the file cannot be read or holds
// no complete version resource.
bool ReadFixedFileInfo(const wchar_t* path, VS_FIXEDFILEINFO* info);
// The same for the file open in `file`, whose length is `length`: read through its handle
// where share modes do not exist (no further open), by its path where they do.
bool ReadFixedFileInfo(const CFile& file, ULONGLONG length, VS_FIXEDFILEINFO* info);
