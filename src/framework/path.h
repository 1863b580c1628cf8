// Paths as the platform spells them, and the process's own locations.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The separator between path components: a backslash on Windows, a slash elsewhere.
extern const wchar_t kPathSeparator;

// Whether two paths name the same catalogued file: equal length and equal characters,
// ASCII letters compared without case on Windows, every character exactly elsewhere.
bool IsSamePath(std::wstring_view a, std::wstring_view b);

// One character as IsSamePath compares it: ASCII letters in lower case on Windows, every
// character unchanged elsewhere. Two characters compare the same when their folds are equal.
wchar_t FoldPathCharacter(wchar_t c);

// A key equal for exactly the paths that IsSamePath calls the same, for indexing.
std::wstring PathComparisonKey(std::wstring_view path);

// A key equal for the file names that one folder holds as one file: on Windows, where NTFS
// compares names after upper-casing each UTF-16 code unit (name_order.h), "Ä.json" and
// "ä.json" share a key as "A.json" and "a.json" do; elsewhere every name is its own
// key. Unlike PathComparisonKey, which folds only what the catalogue folds.
std::wstring FileNameKey(std::wstring_view name);

// The hash of PathComparisonKey(path), made without a copy of the path where paths compare
// exactly.
std::size_t PathHash(std::wstring_view path);

// Whether `path` lies below the folder `folder`, by whole components under IsSamePath's
// comparison. On success stores in `rest` the part of `path` after the folder and its
// separator. A folder that ends with a separator (a drive root) needs no second one.
bool IsPathBelow(std::wstring_view path, std::wstring_view folder, std::wstring_view* rest);

// Whether `name`, one component of a path, is a name that Windows keeps for a device: CON,
// PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9 (also with the digits ¹, ² and ³), in any case,
// alone or before an extension ("nul.txt"), blanks before the extension ignored. Such a name
// opens the device instead of a file in any folder. Always false elsewhere, where these are
// ordinary names.
bool IsReservedFileName(std::wstring_view name);

// The fully qualified form of `path` (relative paths are taken from the current directory).
std::wstring GetFullPath(const std::wstring& path);

// The last component of `path`: what follows its last separator, or all of it.
std::wstring GetLastComponent(const std::wstring& path);

// The process's current directory, without a trailing separator (except for a root).
std::wstring GetCurrentDirectoryPath();

// The full path of the running executable.
std::wstring GetExecutablePath();
