// Win32 error codes for POSIX errors, so that both builds compare the same codes, and back,
// so that messages say what the system said.
#pragma once

#include "framework/platform_types.h"

// The bit that Win32 leaves to codes of an application's own: set, the code carries an
// errno value that has no Win32 code of its own in the low bits.
inline constexpr DWORD kErrnoErrorFlag = 0x20000000;

// The Win32 error code that corresponds to the errno value `error`: the Win32 code of the
// same meaning where one errno has it alone (ENOENT is ERROR_FILE_NOT_FOUND), else
// kErrnoErrorFlag with `error` (EROFS, EPERM and every errno without one).
DWORD Win32ErrorFromErrno(int error);

// The errno value that the Win32 code `error` stands for; 0 for a code that none has, such
// as ERROR_SHARING_VIOLATION.
int ErrnoFromWin32Error(DWORD error);

// Sets the last error from the current errno.
void SetLastErrorFromErrno();
