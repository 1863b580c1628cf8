// The folder scan: every file of a folder tree into the catalogue, depth first.
#pragma once

#include <string>

#include "catalog/file_catalog.h"

// The root name of a picked folder: the text after its last path separator, the whole path
// when it has none, empty when it ends with one (a drive root).
std::wstring GetRootName(const std::wstring& folder);

// Adds every file below `folder` to `catalog`, depth first, each folder's items in
// enumeration order, files and folders mixed. Before every AddFile the catalogue's root
// name is set to `rootName` and its root folder to `folder`. A folder that cannot be
// enumerated contributes nothing; an exception out of AddFile ends the scan and passes on.
void ScanFolder(CFileCatalog& catalog, const std::wstring& folder, const std::wstring& rootName);
