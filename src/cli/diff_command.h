// `tarnvel diff`: what going from one published release to another costs an update
// client, read from the manifests of both folders.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cli/list_format.h"

struct DiffOptions {
    // The folders that hold LuaGameVersion.ini and the manifests of each release.
    std::wstring oldFolder;
    std::wstring newFolder;
    ListFormat format = ListFormat::table;
    // The manifests' encoding; when absent, the process's conversion code page.
    std::optional<std::wstring> encoding;
};

// Reads both releases (see ReadRelease) and compares their elements by path (LocalPath
// followed by FileName, byte for byte): a file is added, removed, changed (its MD5 or
// length differ), moved (it is in another manifest) or changed and moved. URLs are not
// compared. A client downloads the added and changed files, by their new lengths; the
// listing gives that per manifest and in total.
//
// Writes to `output`, in `options.format`:
// table: the changed files (change, old and new length, manifest, path) when there are any,
//   a blank line, the manifests (name, change, old and new number of files, files and bytes
//   to download) and a total line, a blank line and a sentence that sums it up.
// csv: one header record, then a record per changed file (record "file"), per manifest
//   ("manifest") and the total ("total"): record, change, path, old_manifest,
//   new_manifest, old_length, new_length, old_md5, new_md5, old_files, new_files,
//   download_files, download_bytes; a field that does not apply is empty.
// json: {"old": folder, "new": folder, "files": [...], "manifests": [...], "total": {...}} with
//   the same names; a value that does not apply is null.
// A manifest's change is added, removed, changed (a file of it differs) or unchanged; the
// total's is changed or unchanged. Files are in the order of their paths' bytes, manifests
// in the new release's order, then those that were removed in the old one's.
//
// Returns kExitSuccess when the releases list the same files in the same manifests,
// kExitProblems (see write_command.h) when they differ, and kExitFailure, printing nothing
// on `output` and one line on `errors`, when the encoding is unknown or unusable or a
// release cannot be read, or lists a path twice. A manifest whose MD5 is not the one that
// its version file lists is a warning on `errors`. Exceptions pass to the caller.
int RunDiff(const DiffOptions& options, std::ostream& output, std::ostream& errors);
