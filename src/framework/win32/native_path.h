// Paths handed to the Windows API.
#pragma once

#include <string>

// The form of `path` to pass to the Windows file functions: fully qualified, and in
// extended-length form (\\?\ or \\?\UNC\) when it is MAX_PATH characters or longer, so
// that deep trees are not refused.
std::wstring ToNativePath(const std::wstring& path);
