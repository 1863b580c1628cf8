// Checking a folder of manifests against the catalogue they should describe.
#pragma once

#include <string>
#include <vector>

class CFileCatalog;

// One difference that the check found.
struct CCheckFinding {
    // What differs, in a word for scripts: "missing", "unlisted_manifest",
    // "manifest_not_listed", "shared_path", "leftover", "md5_differs", "not_manifest",
    // "not_in_tree", "listed_twice", "left_out", "wrong_manifest", "length_differs",
    // "url_differs", "unreadable", "not_listed" or "bytes_differ".
    std::string m_strKind;
    // The file of the folder, or the element's path (folder and name), concerned.
    std::wstring m_strPath;
    // The line that says it, in English, naming the file or manifest concerned.
    std::wstring m_strText;
};

struct CCheckReport {
    // Why the check could not run (the version file or a manifest that it lists cannot be
    // read or is above the size limit, or the version file is malformed or holds a NUL
    // byte); empty when it ran.
    std::wstring m_strError;
    // The differences found, in the order found.
    std::vector<CCheckFinding> m_findings;
};

// Compares the manifests in `folder` with what SaveManifests would write there for
// `catalog`, writing nothing. Reads LuaGameVersion.ini and every manifest it lists, and
// finds: a manifest whose MD5 is not the one listed, a listed manifest that is missing, a
// "<kind>.json" in the folder that is not listed, a manifest that cannot be read as one, an
// element whose file is not catalogued, is listed twice or in another manifest than the
// writer puts it in, or whose MD5 or length differ from the catalogue's, a catalogued file
// that no manifest lists, a catalogued file that cannot be read, a folder and name that two
// catalogued files share (which the writer refuses), and what a save that did
// not finish left in the folder (see save_names.h; when it moved the version file
// aside, its absence is a finding too, not a reason to stop). When `checkUrls`, an
// element URL not composed from the catalogue's update URL as the writer composes it is a
// finding too, and so is any other byte in which a file differs from what the writer would
// write. No file of the folder is read beyond a limit derived from what the writer would
// write (a few times its size, within a floor and a ceiling), so that the memory taken stays
// in proportion to the tree. Holds the catalogue's lock for its run; CFileException passes.
void CheckManifests(CFileCatalog& catalog, const std::wstring& folder, bool checkUrls,
                    CCheckReport* report);
