// The MD5 text of a whole file.
#pragma once

#include <string>

class CFileMD5Stream;

// Returns the MD5 of the contents of the file at `path` as 32 uppercase hexadecimal digits,
// or the empty text when the file cannot be opened. The file is opened for reading with no
// sharing, so the open fails while another handle to it is open, and no other open succeeds
// while the digest runs. A read or close error raises CFileException; no partial digest is
// returned then. When `changed` is given, it is set to whether the file changed while it
// was read (see CFileMD5Stream), so that the digest may describe neither version.
std::wstring GetFileMD5(const std::wstring& path, bool* changed = nullptr);

// Reads the opened `stream` to its end and returns the MD5 of what it read, as GetFileMD5
// does; the check for a change is left to the caller. A read error raises CFileException.
std::wstring ReadFileMD5(CFileMD5Stream& stream);
