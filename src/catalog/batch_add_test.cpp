/*
 * Checks that AddFiles leaves a catalogue equal to one filled a file at a time, by ScanFolder or
 * AddFile, whatever the engine or number of jobs. Temporary trees supply the files; the results
 * are flattened into strings by Paths, and saved manifests are read back by Manifests, so that two
 * catalogues compare as plain values. Two further tests use a scoped fault hook to make a read
 * fail, or to grow a file while it is being read. The chosen MD5 engine is state of the whole
 * process, so ScopedEngine puts the earlier one back.
 */
#include "catalog/batch_add.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "catalog/file_catalog.h"
#include "catalog/folder_scan.h"
#include "digest/md5_engine.h"
#include "framework/fault_injection.h"
#include "framework/file_exception.h"
#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::RandomBytes;
using testing_support::TempTree;

// Each call makes a new object, so two files given the same name here hold equal roots, not one
// shared root.
std::shared_ptr<const CPendingRoot> Root(const std::wstring& name,
                                         const std::wstring& folder = L"") {
    return std::make_shared<const CPendingRoot>(CPendingRoot{name, folder});
}

// Every file of `folder`'s manifests, as name and bytes.
std::map<std::string, std::string> Manifests(const std::wstring& folder) {
    // A map sorts by file name, so the unspecified order of directory iteration cannot affect a
    // comparison.
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(FsPath(folder))) {
        // Binary mode keeps line ends as they were written, so the comparison is byte for byte.
        std::ifstream in(item.path(), std::ios::binary);
        files[item.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Everything that measuring gave each entry, in catalogue order.
std::vector<std::wstring> Paths(const CFileCatalog& catalog) {
    std::vector<std::wstring> paths;
    for (const CFileEntry* entry : catalog.Entries()) {
        // The joined text serves only for equality and for readable failure output; it is not
        // meant to be split again.
        paths.push_back(entry->m_strFilePath + L"|" + entry->m_strRootName + L"|" +
                        entry->m_strRelativeDir + L"|" + entry->m_strFileName + L"|" +
                        entry->m_strMD5 + L"|" + std::to_wstring(entry->m_nLength) + L"|" +
                        entry->m_strFileVersion + L"|" +
                        std::to_wstring(entry->m_fixedInfo.dwFileVersionLS) + L"|" +
                        std::to_wstring(entry->m_ftLastWrite.dwLowDateTime) + L"|" +
                        std::to_wstring(entry->m_ftLastWrite.dwHighDateTime) + L"|" +
                        (entry->m_bChangedWhileRead ? L"changed" : L"unchanged"));
    }
    return paths;
}

// Makes `engine` the default while it lives, when the processor has it.
class ScopedEngine {
  public:
    explicit ScopedEngine(MD5Engine engine)
        : m_before(GetActiveMD5Engine()), m_bForced(ForceMD5Engine(engine)) {}
    // Runs also when a loop iteration is left by continue or by a failed assertion, so no engine
    // leaks into the next test.
    ~ScopedEngine() { ForceMD5Engine(m_before); }
    bool Forced() const { return m_bForced; }

  private:
    // Must be declared before m_bForced: members are initialised in this order, and the active
    // engine has to be read before it is replaced.
    MD5Engine m_before;
    bool m_bForced;
};

TEST(BatchAddTest, EveryEngineAndNumberOfJobsWritesTheManifestsOfTheScan) {
    TempTree tree;
    // Sizes from empty to a few chunks, so that the lanes' streams end at different times
    // and there are far more files than lanes. Under Wine, where every file operation is
    // slow, fewer files still outnumber the lanes many times over.
    const int filesPerGame = testing_support::RunningUnderWine() ? 150 : 500;
    for (int game = 0; game < 6; ++game) {
        for (int file = 0; file < filesPerGame; ++file) {
            // Every fiftieth file is long: file 0 is empty, file 50 has 6 * 70000 = 420000 bytes
            // and file 100 has 70000. The others have 0 to 96 bytes, so file 97 is empty too.
            const std::size_t length = file % 50 == 0 ? 70000u * (file % 11) : file % 97;
            tree.WriteFile(L"upd/app/games/g" + std::to_wstring(game) + L"/d" +
                               std::to_wstring(file % 7) + L"/f" + std::to_wstring(file),
                           RandomBytes(length, static_cast<unsigned>(game * 1000 + file)));
        }
    }
    tree.WriteFile(L"upd/readme.txt", "abc");
    tree.WriteFile(L"upd/big.bin", RandomBytes(3 * 1024 * 1024 + 5, 77));
    // Long files among the short ones, which the workers hand to each other to share out
    // the bytes left to digest.
    for (int file = 0; file < 6; ++file) {
        // Lengths fall on and just under whole mebibytes: file 0 has exactly 1 MiB, file 4 has 2
        // MiB less 4 bytes.
        tree.WriteFile(L"upd/app/games/g" + std::to_wstring(file) + L"/long.pak",
                       RandomBytes((1 + file % 3) * 1024 * 1024 - file, 500u + file));
    }
    // The folder has to exist first, because copy_file does not create it.
    tree.MakeDir(L"upd/bin");
    std::filesystem::copy_file(FsPath(testing_support::TestDataPath(L"versioned.dll")),
                               FsPath(tree.Path(L"upd/bin/versioned.dll")));
    const std::wstring folder = tree.Path(L"upd");

    CFileCatalog scanned;
    ScanFolder(scanned, folder, L"upd");
    // The 9 are readme.txt, big.bin, the six long.pak files and versioned.dll.
    ASSERT_EQ(scanned.Entries().size(), 6u * filesPerGame + 9);
    ASSERT_TRUE(scanned.SaveManifests(tree.MakeDir(L"scan")));
    const auto expected = Manifests(tree.Path(L"scan"));
    ASSERT_EQ(expected.size(), 8u);

    std::vector<CPendingFile> files;
    CollectFolderFiles(folder, L"upd", &files);
    for (const MD5Engine engine : {MD5Engine::Scalar, MD5Engine::Avx2, MD5Engine::Avx512}) {
        ScopedEngine scoped(engine);
        // An engine that the processor lacks is skipped, not failed.
        if (!scoped.Forced()) {
            continue;
        }
        for (const unsigned jobs : {1u, 2u, 8u}) {
            const std::string name =
                std::string(GetMD5EngineName(engine)) + " -j" + std::to_string(jobs);
            CFileCatalog batched;
            // The vector is passed by value, so the batch consumes a copy and the list serves the
            // next round.
            AddFiles(batched, files, jobs);
            EXPECT_EQ(Paths(batched), Paths(scanned)) << name;
            // A folder for each engine and job count keeps manifests of an earlier round out of
            // the comparison.
            const std::wstring out = tree.MakeDir(
                L"out/" + std::to_wstring(static_cast<int>(engine)) + L"-" + std::to_wstring(jobs));
            ASSERT_TRUE(batched.SaveManifests(out));
            // Compared inside EXPECT_TRUE so that a mismatch does not print whole manifests.
            EXPECT_TRUE(Manifests(out) == expected) << name;
        }
    }
}

TEST(BatchAddTest, ReplacesSamePathsAndDropsWhatCannotBeMeasuredAsAddFileDoes) {
    TempTree tree;
    const std::wstring a = tree.WriteFile(L"a.txt", "a");
    const std::wstring b = tree.WriteFile(L"b.txt", "b");
    const std::wstring gone = tree.Path(L"gone.txt");
    // The second entry for a, under r2, must displace the first and move to the end, leaving b and
    // then a.
    const std::vector<CPendingFile> files = {
        {a, Root(L"r1")}, {b, Root(L"r1")}, {gone, Root(L"r1")}, {a, Root(L"r2")}};
    CFileCatalog expected;
    for (const CPendingFile& file : files) {
        expected.m_strRootName = file.m_root->m_strRootName;
        // The reference result: one file after another on this thread, with the root name set
        // before each.
        expected.AddFile(file.m_strPath);
    }
    for (const unsigned jobs : {0u, 1u, 4u}) {
        CFileCatalog batched;
        // An entry for a path that cannot be measured goes all the same.
        batched.AddFile(b);
        std::vector<std::pair<std::size_t, std::uint64_t>> reports;
        AddFiles(batched, files, jobs,
                 [&](std::size_t done, std::uint64_t bytes) { reports.emplace_back(done, bytes); });
        // Root names are part of the compared text, so the entry for b added beforehand must have
        // given way to the batch's own under r1.
        EXPECT_EQ(Paths(batched), Paths(expected)) << jobs;
        EXPECT_EQ(reports, (std::vector<std::pair<std::size_t, std::uint64_t>>{
                               {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
        // The batch leaves the catalogue's root name as the last file set it.
        EXPECT_EQ(batched.m_strRootName, L"r2");
    }
    ASSERT_EQ(expected.Entries().size(), 2u);
    EXPECT_EQ(expected.Entries().back()->m_strRootName, L"r2");
}

TEST(BatchAddTest, ExceptionFromAFileStopsTheBatchAndKeepsTheFilesBefore) {
    TempTree tree;
    std::vector<CPendingFile> files;
    for (int i = 0; i < 200; ++i) {
        files.push_back({tree.WriteFile(L"f" + std::to_wstring(i), "x"), Root(L"r")});
    }
    const std::wstring failing = files[120].m_strPath;
    CFileCatalog catalog;
    {
        // The hook lives only in this block, so the checks below run without it.
        testing_support::ScopedFaultHook hook(
            [&](FileOperation operation, const std::wstring& path) {
                return operation == FileOperation::Read && path == failing ? ERROR_READ_FAULT
                                                                           : DWORD{0};
            });
        EXPECT_THROW(AddFiles(catalog, files, 4), CFileException);
    }
    // Files 0 to 119 precede the failing one. Later files that other workers may already have
    // measured must not appear.
    ASSERT_EQ(catalog.Entries().size(), 120u);
    EXPECT_EQ(catalog.Entries().back()->m_strFilePath, files[119].m_strPath);
}

#ifndef _WIN32
// Share modes do not exist here, so a file can change while the batch digests it.
TEST(BatchAddTest, FileRewrittenWhileDigestedIsMarkedChanged) {
    TempTree tree;
    std::vector<CPendingFile> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back(
            {tree.WriteFile(L"f" + std::to_wstring(i), RandomBytes(100000 + i, i)), Root(L"r")});
    }
    const std::wstring rewritten = files[17].m_strPath;
    bool done = false;
    CFileCatalog catalog;
    {
        testing_support::ScopedFaultHook hook(
            [&](FileOperation operation, const std::wstring& path) {
                // The flag is tested last, so reads of the other files never touch this plain
                // bool.
                if (operation == FileOperation::Read && path == rewritten && !done) {
                    // Set so that the file grows once; otherwise each further read of it would
                    // append again.
                    done = true;
                    // The temporary stream closes at the end of the statement, so the five bytes
                    // are in the file before the hook returns.
                    std::ofstream(FsPath(path), std::ios::binary | std::ios::app) << "grown";
                }
                return DWORD{0};
            });
        AddFiles(catalog, files, 2);
    }
    // Tells a hook that never fired apart from a change that went unnoticed.
    ASSERT_TRUE(done);
    ASSERT_EQ(catalog.Entries().size(), files.size());
    for (const CFileEntry* entry : catalog.Entries()) {
        // Checks both directions: the rewritten file is marked, and its 39 neighbours are not.
        EXPECT_EQ(entry->m_bChangedWhileRead, entry->m_strFilePath == rewritten)
            << testing_support::FsPath(entry->m_strFilePath);
    }
}
#endif

}  // namespace
