/*
 * Separates finding files from measuring them, so that one list can be added in different ways.
 * Each entry shares ownership of its root, so the list does not depend on the walk that filled it.
 */
#include "testing/found_files.h"

namespace testing_support {

void CollectFolderFiles(const std::wstring& folder, const std::wstring& rootName,
                        std::vector<CPendingFile>* files, std::vector<CScanSkip>* skipped) {
    WalkFolder(
        folder, rootName,
        [&](std::wstring path, const std::shared_ptr<const CPendingRoot>& root) {
            files->push_back({std::move(path), root});
        },
        skipped);
}

void AddFiles(CFileCatalog& catalog, const std::vector<CPendingFile>& files, unsigned jobs,
              const CMeasuringPipeline::Progress& progress, std::vector<std::wstring>* unmeasured) {
    CMeasuringPipeline pipeline(catalog, jobs, progress, unmeasured);
    for (const CPendingFile& file : files) {
        pipeline.Add(file.m_strPath, file.m_root);
    }
    // Comes after the last Add, while the catalogue and the list of unmeasured paths are certainly
    // still alive.
    pipeline.Finish();
}

void AddEachFile(CFileCatalog& catalog, const std::vector<CPendingFile>& files,
                 std::vector<std::wstring>* unmeasured) {
    for (const CPendingFile& file : files) {
        // These members are not put back: after the call they hold the last file's root.
        catalog.m_strRootName = file.m_root->m_strRootName;
        catalog.m_strRootFolder = file.m_root->m_strRootFolder;
        if (!catalog.AddFile(file.m_strPath) && unmeasured) {
            unmeasured->push_back(file.m_strPath);
        }
    }
}

}  // namespace testing_support
