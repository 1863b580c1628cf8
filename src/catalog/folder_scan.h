// The folder scan: every file of a folder tree into the catalogue, depth first.
#pragma once

#include <string>
#include <vector>

#include "catalog/batch_add.h"
#include "catalog/file_catalog.h"

// The root name of a picked folder: the text after its last path separator (on Windows
// only the backslash counts, not "/"), the whole path when it has none, empty when it ends
// with one (a drive root).
std::wstring GetRootName(const std::wstring& folder);

// Adds every file below `folder` to `catalog`, depth first, each folder's items in
// enumeration order (NTFS order, see CFileFind), files and folders mixed; hidden and
// system files too. Before every AddFile the catalogue's root name is set to `rootName`
// and its root folder to the full path of `folder`. Links and junctions to directories are
// followed, except to a directory that is already being walked higher up the same path.
// A folder that cannot be enumerated contributes nothing and the walk goes on with its
// siblings; an empty `folder` adds nothing. An exception out of AddFile ends the scan and
// passes on, every enumeration closed; the files added before it stay in the catalogue.
void ScanFolder(CFileCatalog& catalog, const std::wstring& folder, const std::wstring& rootName);

// The files that ScanFolder would add, in the same order, each with the root name and root
// folder it would set: appended to `files`, for AddFiles.
void CollectFolderFiles(const std::wstring& folder, const std::wstring& rootName,
                        std::vector<CPendingFile>* files);
