#include "catalog/batch_add.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "catalog/file_catalog.h"
#include "catalog/folder_scan.h"
#include "framework/fault_injection.h"
#include "framework/file_exception.h"
#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::TempTree;

// Every file of `folder`'s manifests, as name and bytes.
std::map<std::string, std::string> Manifests(const std::wstring& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(FsPath(folder))) {
        std::ifstream in(item.path(), std::ios::binary);
        files[item.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

std::vector<std::wstring> Paths(const CFileCatalog& catalog) {
    std::vector<std::wstring> paths;
    for (const CFileEntry* entry : catalog.Entries()) {
        paths.push_back(entry->m_strFilePath + L"|" + entry->m_strRootName + L"|" +
                        entry->m_strRelativeDir + L"|" + entry->m_strMD5);
    }
    return paths;
}

TEST(BatchAddTest, AnyNumberOfJobsWritesTheManifestsOfTheScan) {
    TempTree tree;
    for (int game = 0; game < 6; ++game) {
        for (int file = 0; file < 500; ++file) {
            tree.WriteFile(L"upd/app/games/g" + std::to_wstring(game) + L"/d" +
                               std::to_wstring(file % 7) + L"/f" + std::to_wstring(file),
                           std::string(file % 97, static_cast<char>('a' + game)));
        }
    }
    tree.WriteFile(L"upd/readme.txt", "abc");
    const std::wstring folder = tree.Path(L"upd");

    CFileCatalog scanned;
    ScanFolder(scanned, folder, L"upd");
    ASSERT_EQ(scanned.Entries().size(), 3001u);
    ASSERT_TRUE(scanned.SaveManifests(tree.MakeDir(L"scan")));
    const auto expected = Manifests(tree.Path(L"scan"));
    ASSERT_EQ(expected.size(), 8u);

    std::vector<CPendingFile> files;
    CollectFolderFiles(folder, L"upd", &files);
    for (const unsigned jobs : {1u, 2u, 8u}) {
        CFileCatalog batched;
        AddFiles(batched, files, jobs);
        EXPECT_EQ(Paths(batched), Paths(scanned)) << jobs;
        const std::wstring out = tree.MakeDir(L"jobs" + std::to_wstring(jobs));
        ASSERT_TRUE(batched.SaveManifests(out));
        EXPECT_TRUE(Manifests(out) == expected) << jobs;
    }
}

TEST(BatchAddTest, ReplacesSamePathsAndDropsWhatCannotBeMeasuredAsAddFileDoes) {
    TempTree tree;
    const std::wstring a = tree.WriteFile(L"a.txt", "a");
    const std::wstring b = tree.WriteFile(L"b.txt", "b");
    const std::wstring gone = tree.Path(L"gone.txt");
    const std::vector<CPendingFile> files = {
        {a, L"r1", L""}, {b, L"r1", L""}, {gone, L"r1", L""}, {a, L"r2", L""}};
    CFileCatalog expected;
    for (const CPendingFile& file : files) {
        expected.m_strRootName = file.m_strRootName;
        expected.AddFile(file.m_strPath);
    }
    for (const unsigned jobs : {0u, 1u, 4u}) {
        CFileCatalog batched;
        // An entry for a path that cannot be measured goes all the same.
        batched.AddFile(b);
        std::vector<std::pair<std::size_t, std::uint64_t>> reports;
        AddFiles(batched, files, jobs,
                 [&](std::size_t done, std::uint64_t bytes) { reports.emplace_back(done, bytes); });
        EXPECT_EQ(Paths(batched), Paths(expected)) << jobs;
        EXPECT_EQ(reports, (std::vector<std::pair<std::size_t, std::uint64_t>>{
                               {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
        EXPECT_EQ(batched.m_strRootName, L"r2");
    }
    ASSERT_EQ(expected.Entries().size(), 2u);
    EXPECT_EQ(expected.Entries().back()->m_strRootName, L"r2");
}

TEST(BatchAddTest, ExceptionFromAFileStopsTheBatchAndKeepsTheFilesBefore) {
    TempTree tree;
    std::vector<CPendingFile> files;
    for (int i = 0; i < 200; ++i) {
        files.push_back({tree.WriteFile(L"f" + std::to_wstring(i), "x"), L"r", L""});
    }
    const std::wstring failing = files[120].m_strPath;
    CFileCatalog catalog;
    {
        testing_support::ScopedFaultHook hook(
            [&](FileOperation operation, const std::wstring& path) {
                return operation == FileOperation::Read && path == failing ? ERROR_READ_FAULT
                                                                           : DWORD{0};
            });
        EXPECT_THROW(AddFiles(catalog, files, 4), CFileException);
    }
    ASSERT_EQ(catalog.Entries().size(), 120u);
    EXPECT_EQ(catalog.Entries().back()->m_strFilePath, files[119].m_strPath);
}

}  // namespace
