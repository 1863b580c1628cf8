// The folder scan: every file of a folder tree into the catalogue, depth first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <functional>
#include <memory>

#include "catalog/file_catalog.h"
#include "catalog/measuring_pipeline.h"
#include "framework/platform_types.h"

class CFolderLister;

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

// The exclusion test of a walk (the command line's --exclude; the window excludes nothing)
// and what it left out.
struct CScanExclusion {
    // Whether the item at `path`, below the added folder with "/" between components, is
    // left out; `isFolder` tells whether it is a folder. Asked before a folder is entered
    // (an excluded one is not walked at all) and before a file is handed on; with a lister
    // (see WalkFolder), also of each folder when the one holding it is entered. The same
    // question must always get the same answer.
    std::function<bool(std::wstring_view path, bool isFolder)> m_isExcluded;
    // The files and the folders that it left out.
    std::size_t m_nFiles = 0;
    std::size_t m_nFolders = 0;
};

// The root name of a picked folder: the text after its last path separator (on Windows
// only the backslash counts, not "/"), the whole path when it has none, empty when it ends
// with one (a drive root).
std::wstring GetRootName(const std::wstring& folder);

// Hands every file below `folder` to `onFile` with the root that its entry takes (the root
// name `rootName`, the root folder the full path of `folder`), depth first, each folder's
// items in enumeration order (NTFS order, see CFileFind), files and folders mixed; hidden
// and system files too. Links and junctions to directories are followed, except to a
// directory that is already being walked higher up the same path. Items that are neither
// directories nor regular files (FIFOs, sockets and device nodes, which exist on Linux) are
// left out. A folder that cannot be enumerated contributes nothing and the walk goes on
// with its siblings; an empty `folder` hands on nothing. An exception out of `onFile` ends
// the walk and passes on, every enumeration closed. Every item that the walk leaves out is
// appended to `skipped`, when given, in the order the walk meets it: a folder that cannot
// be enumerated (the root included; an empty folder is no skip), a loop, an item that is
// not a regular file. When `exclusion` is given, the items that it excludes are left out
// and counted there. With `lister`, the folders are listed ahead on its threads: the walk is
// the same but for when each folder is read, which may be a while before the walk comes to
// it (see CFolderLister), and that a link back into the walk is read, though not entered.
void WalkFolder(const std::wstring& folder, const std::wstring& rootName,
                const std::function<void(std::wstring path,
                                         const std::shared_ptr<const CPendingRoot>& root)>& onFile,
                std::vector<CScanSkip>* skipped = nullptr, CScanExclusion* exclusion = nullptr,
                CFolderLister* lister = nullptr);

// Adds every file below `folder` to `catalog` as WalkFolder finds them, by AddFile's rule,
// with the catalogue's root name set to `rootName` and its root folder to the full path of
// `folder` before each: measured on the calling thread alone, many files at once (see
// CMeasuringPipeline). An exception out of measuring or appending a file ends the scan and
// passes on; the files added before it stay in the catalogue. What the walk leaves out goes
// to `skipped`, and the path of every file that could not be measured (such as one the
// user may not read) to `unmeasured`, when they are given.
void ScanFolder(CFileCatalog& catalog, const std::wstring& folder, const std::wstring& rootName,
                std::vector<CScanSkip>* skipped = nullptr,
                std::vector<std::wstring>* unmeasured = nullptr);
