// The folder scan: every file of a folder tree into the catalogue, depth first.
#pragma once

#include <string>
#include <vector>

#include "catalog/batch_add.h"
#include "catalog/file_catalog.h"
#include "framework/platform_types.h"

// An item of the tree that the scan left out, and why.
struct CScanSkip {
    enum Reason {
        // Neither a directory nor a regular file: a FIFO, socket or device node.
        notRegularFile,
        // A folder whose names could not be read (`m_dwError` says why); nothing below it
        // was catalogued.
        folderNotListed,
        // A link or junction to a folder that is already being walked higher up the same
        // path: the files below it are catalogued once, through that folder.
        loop,
    };

    std::wstring m_strPath;
    Reason m_reason;
    // The system's error for folderNotListed, ERROR_SUCCESS otherwise.
    DWORD m_dwError = ERROR_SUCCESS;

    bool operator==(const CScanSkip&) const = default;
};

// The root name of a picked folder: the text after its last path separator (on Windows
// only the backslash counts, not "/"), the whole path when it has none, empty when it ends
// with one (a drive root).
std::wstring GetRootName(const std::wstring& folder);

// Adds every file below `folder` to `catalog`, depth first, each folder's items in
// enumeration order (NTFS order, see CFileFind), files and folders mixed; hidden and
// system files too. Before every AddFile the catalogue's root name is set to `rootName`
// and its root folder to the full path of `folder`. Links and junctions to directories are
// followed, except to a directory that is already being walked higher up the same path.
// Items that are neither directories nor regular files (FIFOs, sockets and device nodes,
// which exist on Linux) are left out. A folder that cannot be enumerated contributes nothing
// and the walk goes on with its siblings; an empty `folder` adds nothing. An exception out of
// AddFile ends the scan and passes on, every enumeration closed; the files added before it stay in
// the catalogue. Every item that the walk leaves out is appended to `skipped`, when given, as
// CollectFolderFiles does; the path of every file that AddFile could not measure (such as one
// the user may not read), to `unmeasured`, as AddFiles does.
void ScanFolder(CFileCatalog& catalog, const std::wstring& folder, const std::wstring& rootName,
                std::vector<CScanSkip>* skipped = nullptr,
                std::vector<std::wstring>* unmeasured = nullptr);

// The files that ScanFolder would add, in the same order, each with the root name and root
// folder it would set: appended to `files`, for AddFiles. Every item that the walk leaves
// out is appended to `skipped`, when given, in the order the walk meets it: a folder that
// cannot be enumerated (the root included; an empty folder is no skip), a loop, an item
// that is not a regular file.
void CollectFolderFiles(const std::wstring& folder, const std::wstring& rootName,
                        std::vector<CPendingFile>* files,
                        std::vector<CScanSkip>* skipped = nullptr);
