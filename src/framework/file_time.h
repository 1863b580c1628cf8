// File times as FILETIME: 100-nanosecond ticks since 1601-01-01 UTC.
#pragma once

#include "framework/platform_types.h"

// Reads the last-write time of the regular file at `path`, opening it for reading shared
// only with other readers. Returns false, with the last error set, when the file cannot be
// opened (missing, access denied, open elsewhere for writing where the platform enforces
// share modes, not a regular file) or its time cannot be read.
bool GetLastWriteTime(const wchar_t* path, FILETIME* lastWrite);
