// The fixed part of a file's version resource.
#pragma once

#include "framework/platform_types.h"

// Reads the VS_FIXEDFILEINFO of the version resource of the executable or library at `path`
// into `info`. Returns false, with the last error set, when the file cannot be read or holds
// no complete version resource.
bool ReadFixedFileInfo(const wchar_t* path, VS_FIXEDFILEINFO* info);
