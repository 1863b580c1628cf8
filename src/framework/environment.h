// The process's environment and the user's home folder, for settings that the ecosystem's
// tools keep there (credentials files).
#pragma once

#include <optional>
#include <string>

// The value of the environment variable `name`; nothing when it is not set.
std::optional<std::wstring> GetEnvironmentText(const wchar_t* name);

// The user's home folder: HOME on Linux, USERPROFILE on Windows; empty when it is not set.
std::wstring GetHomeFolder();
