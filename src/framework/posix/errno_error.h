// Win32 error codes for POSIX errors, so that both builds report the same codes.
#pragma once

#include "framework/platform_types.h"

// The Win32 error code that corresponds to the errno value `error`.
DWORD Win32ErrorFromErrno(int error);

// Sets the last error from the current errno.
void SetLastErrorFromErrno();
