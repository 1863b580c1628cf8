// Text of operating-system errors, shared by exceptions and messages.
#pragma once

#include <string>

#include "framework/platform_types.h"

// Returns the operating system's description of the Win32 error `error`, without a
// trailing line end; "error N" when the system has none.
std::wstring GetSystemErrorText(DWORD error);
