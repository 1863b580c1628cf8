// The files that a walk finds, kept in a list, and measured later as a list: for tests that
// compare the ways of adding the same files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/file_catalog.h"
#include "catalog/folder_scan.h"
#include "catalog/measuring_pipeline.h"

namespace testing_support {

// A file found, with the root its entry takes.
struct CPendingFile {
    std::wstring m_strPath;
    std::shared_ptr<const CPendingRoot> m_root;
};

// Appends to `files` what WalkFolder finds below `folder`, in its order.
void CollectFolderFiles(const std::wstring& folder, const std::wstring& rootName,
                        std::vector<CPendingFile>* files,
                        std::vector<CScanSkip>* skipped = nullptr);

// Hands `files` to a CMeasuringPipeline on `jobs` threads (0: the calling thread) and
// finishes it.
void AddFiles(CFileCatalog& catalog, const std::vector<CPendingFile>& files, unsigned jobs,
              const CMeasuringPipeline::Progress& progress = {},
              std::vector<std::wstring>* unmeasured = nullptr);

// AddFile for each of `files` in turn, with the catalogue's root name and root folder set
// to the file's root before each: what every way of adding them must equal. The path of
// each file that AddFile could not measure goes to `unmeasured`, when given.
void AddEachFile(CFileCatalog& catalog, const std::vector<CPendingFile>& files,
                 std::vector<std::wstring>* unmeasured = nullptr);

}  // namespace testing_support
