#include "catalog/measuring_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "catalog/file_catalog.h"
#include "catalog/folder_scan.h"
#include "digest/md5_engine.h"
#include "framework/fault_injection.h"
#include "framework/file.h"
#include "framework/file_exception.h"
#include "testing/fault_hooks.h"
#include "testing/found_files.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::AddEachFile;
using testing_support::AddFiles;
using testing_support::CollectFolderFiles;
using testing_support::CPendingFile;
using testing_support::FsPath;
using testing_support::MakeDirectoryLink;
using testing_support::RandomBytes;
using testing_support::TempTree;

std::shared_ptr<const CPendingRoot> Root(const std::wstring& name,
                                         const std::wstring& folder = L"") {
    return std::make_shared<const CPendingRoot>(CPendingRoot{name, folder});
}

// Every file of `folder`'s manifests, as name and bytes.
std::map<std::string, std::string> Manifests(const std::wstring& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(FsPath(folder))) {
        std::ifstream in(item.path(), std::ios::binary);
        files[item.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Everything that measuring gave each entry, in catalogue order.
std::vector<std::wstring> Paths(const CFileCatalog& catalog) {
    std::vector<std::wstring> paths;
    for (const CFileEntry* entry : catalog.Entries()) {
        paths.push_back(entry->m_strFilePath + L"|" + entry->m_strRootName + L"|" +
                        entry->m_strRelativeDir + L"|" + entry->m_strFileName + L"|" +
                        entry->m_strMD5 + L"|" + std::to_wstring(entry->m_nLength) + L"|" +
                        entry->m_strFileVersion + L"|" +
                        std::to_wstring(entry->m_fixedInfo.dwFileVersionLS) + L"|" +
                        std::to_wstring(entry->m_ftLastWrite.dwLowDateTime) + L"|" +
                        std::to_wstring(entry->m_ftLastWrite.dwHighDateTime) + L"|" +
                        (entry->m_bKeptChanging ? L"kept changing" : L"settled"));
    }
    return paths;
}

// Makes `engine` the default while it lives, when the processor has it.
class ScopedEngine {
  public:
    explicit ScopedEngine(MD5Engine engine)
        : m_before(GetActiveMD5Engine()), m_bForced(ForceMD5Engine(engine)) {}
    ~ScopedEngine() { ForceMD5Engine(m_before); }
    bool Forced() const { return m_bForced; }

  private:
    MD5Engine m_before;
    bool m_bForced;
};

// The window's scan and the pipeline on any number of threads, on every engine, end with
// the catalogue that AddFile for each file in walk order gives, and write its manifests:
// on a tree added twice, with a folder reached twice through a link, files that cannot be
// measured, a file that another handle holds open and one that is gone.
TEST(MeasuringPipelineTest, EveryEngineAndNumberOfJobsGivesTheCatalogueOfAddFileInWalkOrder) {
    TempTree tree;
    // Sizes from empty to a few chunks, so that the lanes' streams end at different times
    // and there are far more files than lanes. Under Wine, where every file operation is
    // slow, fewer files still outnumber the lanes many times over.
    const int filesPerGame = testing_support::RunningUnderWine() ? 100 : 400;
    for (int game = 0; game < 6; ++game) {
        for (int file = 0; file < filesPerGame; ++file) {
            const std::size_t length = file % 50 == 0 ? 70000u * (file % 11) : file % 97;
            tree.WriteFile(L"upd/app/games/g" + std::to_wstring(game) + L"/d" +
                               std::to_wstring(file % 7) + L"/f" + std::to_wstring(file),
                           RandomBytes(length, static_cast<unsigned>(game * 1000 + file)));
        }
    }
    tree.WriteFile(L"upd/readme.txt", "abc");
    // Long files among the short ones, which the threads hand to each other to share out
    // the bytes left to digest; one just short of long.
    std::set<std::wstring> longFiles = {
        tree.WriteFile(L"upd/big.bin", RandomBytes(3 * 1024 * 1024 + 5, 77))};
    for (int file = 0; file < 6; ++file) {
        const std::size_t length = (1 + file % 3) * 1024 * 1024 - file;
        const std::wstring path =
            tree.WriteFile(L"upd/app/games/g" + std::to_wstring(file) + L"/long.pak",
                           RandomBytes(length, 500u + file));
        if (length >= 1024 * 1024) {
            longFiles.insert(path);
        }
    }
    tree.MakeDir(L"upd/bin");
    std::filesystem::copy_file(FsPath(testing_support::TestDataPath(L"versioned.dll")),
                               FsPath(tree.Path(L"upd/bin/versioned.dll")));
    for (int file = 0; file < 5; ++file) {
        tree.WriteFile(L"upd/denied/d" + std::to_wstring(file), "denied");
    }
    const std::wstring held = tree.WriteFile(L"upd/app/games/g2/held.txt", "held");
    // Where links can be made, g1 is reached a second time through one, as the kind "again".
    const bool linked =
        MakeDirectoryLink(tree.Path(L"upd/app/games/g1"), tree.Path(L"upd/app/games/again"));
    const std::wstring folder = tree.Path(L"upd");

    std::vector<CPendingFile> files;
    CollectFolderFiles(folder, L"upd", &files);
    const std::size_t once = files.size();
    CollectFolderFiles(folder, L"upd", &files);
    files.push_back({tree.Path(L"upd/gone.txt"), files.front().m_root});

    // Every open of the denied files fails, as for a file the user may not read. While
    // threads measure, the reads of long files on the calling thread are counted: it helps
    // to measure, but keeps no long file, which would hold up the appending.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> threads = false;
    std::atomic<int> longReadsByCaller = 0;
    testing_support::ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) {
        if (operation == FileOperation::Read && threads && std::this_thread::get_id() == caller &&
            longFiles.contains(path)) {
            ++longReadsByCaller;
        }
        return operation == FileOperation::Open && path.find(L"denied") != std::wstring::npos
                   ? ERROR_ACCESS_DENIED
                   : DWORD{0};
    });
    CFile holder;
    ASSERT_TRUE(holder.Open(held.c_str(), CFile::modeRead | CFile::shareDenyNone));

    CFileCatalog expected;
    std::vector<std::wstring> expectedUnmeasured;
    AddEachFile(expected, files, &expectedUnmeasured);
    ASSERT_GE(expected.Entries().size(), once - 5);
    ASSERT_FALSE(expectedUnmeasured.empty());
    ASSERT_TRUE(expected.SaveManifests(tree.MakeDir(L"each")));
    const auto manifests = Manifests(tree.Path(L"each"));
    ASSERT_EQ(manifests.size(), linked ? 9u : 8u);

    CFileCatalog scanned;
    ScanFolder(scanned, folder, L"upd");
    ScanFolder(scanned, folder, L"upd");
    scanned.m_strRootFolder = folder;
    EXPECT_EQ(Paths(scanned), Paths(expected)) << "the window's scan";

    for (const MD5Engine engine : {MD5Engine::Scalar, MD5Engine::Avx2, MD5Engine::Avx512}) {
        ScopedEngine scoped(engine);
        if (!scoped.Forced()) {
            continue;
        }
        for (const unsigned jobs : {0u, 1u, 2u, 8u}) {
            const std::string name =
                std::string(GetMD5EngineName(engine)) + " -j" + std::to_string(jobs);
            CFileCatalog measured;
            std::vector<std::wstring> unmeasured;
            threads = jobs > 0;
            AddFiles(measured, files, jobs, {}, &unmeasured);
            threads = false;
#ifndef _WIN32
            // Where share modes exist, a file measured again alone is read whole by whichever
            // thread takes it.
            EXPECT_EQ(longReadsByCaller.exchange(0), 0) << name;
#endif
            EXPECT_EQ(Paths(measured), Paths(expected)) << name;
            EXPECT_EQ(unmeasured, expectedUnmeasured) << name;
            const std::wstring out = tree.MakeDir(
                L"out/" + std::to_wstring(static_cast<int>(engine)) + L"-" + std::to_wstring(jobs));
            ASSERT_TRUE(measured.SaveManifests(out));
            EXPECT_TRUE(Manifests(out) == manifests) << name;
        }
    }
}

TEST(MeasuringPipelineTest, ReplacesSamePathsAndDropsWhatCannotBeMeasuredAsAddFileDoes) {
    TempTree tree;
    const std::wstring a = tree.WriteFile(L"a.txt", "a");
    const std::wstring b = tree.WriteFile(L"b.txt", "b");
    const std::wstring gone = tree.Path(L"gone.txt");
    const std::vector<CPendingFile> files = {
        {a, Root(L"r1")}, {b, Root(L"r1")}, {gone, Root(L"r1")}, {a, Root(L"r2")}};
    CFileCatalog expected;
    AddEachFile(expected, files);
    for (const unsigned jobs : {0u, 1u, 4u}) {
        CFileCatalog batched;
        // An entry for a path that cannot be measured goes all the same.
        batched.AddFile(b);
        batched.AddFile(gone);
        std::vector<std::pair<std::size_t, std::uint64_t>> reports;
        AddFiles(batched, files, jobs,
                 [&](std::size_t done, std::uint64_t bytes) { reports.emplace_back(done, bytes); });
        EXPECT_EQ(Paths(batched), Paths(expected)) << jobs;
        // Every file is measured and appended, the first "a" too, which the last replaces.
        EXPECT_EQ(reports, (std::vector<std::pair<std::size_t, std::uint64_t>>{
                               {1, 1}, {2, 2}, {3, 2}, {4, 3}}));
        EXPECT_EQ(batched.m_strRootName, L"r2");
    }
    ASSERT_EQ(expected.Entries().size(), 2u);
    EXPECT_EQ(expected.Entries().back()->m_strRootName, L"r2");
}

TEST(MeasuringPipelineTest, ExceptionFromAFileStopsThePipelineAndKeepsTheFilesBefore) {
    TempTree tree;
    std::vector<CPendingFile> files;
    for (int i = 0; i < 200; ++i) {
        files.push_back({tree.WriteFile(L"f" + std::to_wstring(i), "x"), Root(L"r")});
    }
    const std::wstring failing = files[120].m_strPath;
    for (const unsigned jobs : {0u, 4u}) {
        CFileCatalog catalog;
        {
            testing_support::ScopedFaultHook hook(
                [&](FileOperation operation, const std::wstring& path) {
                    return operation == FileOperation::Read && path == failing ? ERROR_READ_FAULT
                                                                               : DWORD{0};
                });
            EXPECT_THROW(AddFiles(catalog, files, jobs), CFileException) << jobs;
        }
        ASSERT_EQ(catalog.Entries().size(), 120u) << jobs;
        EXPECT_EQ(catalog.Entries().back()->m_strFilePath, files[119].m_strPath) << jobs;
    }
}

// The walk may get far ahead of the appending, here while the first file cannot be opened
// yet: the files handed on meanwhile, taken, measured or still waiting, keep their order
// as the queue makes room for them.
TEST(MeasuringPipelineTest, FilesFarAheadOfTheAppendingKeepTheirOrder) {
    TempTree tree;
    std::vector<CPendingFile> files;
    std::vector<std::string> contents;
    for (int i = 0; i < 3000; ++i) {
        contents.push_back("file " + std::to_string(i));
        files.push_back({tree.WriteFile(L"f" + std::to_wstring(i), contents.back()), Root(L"r")});
    }
    for (const unsigned jobs : {1u, 3u}) {
        std::atomic<bool> allHandedOn = false;
        CFileCatalog catalog;
        {
            testing_support::ScopedFaultHook hook(
                [&](FileOperation operation, const std::wstring& path) {
                    while (operation == FileOperation::Open && path == files[0].m_strPath &&
                           !allHandedOn) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    return DWORD{0};
                });
            CMeasuringPipeline pipeline(catalog, jobs);
            for (const CPendingFile& file : files) {
                pipeline.Add(file.m_strPath, file.m_root);
            }
            allHandedOn = true;
            pipeline.Finish();
        }
        ASSERT_EQ(catalog.Entries().size(), files.size()) << jobs;
        std::size_t i = 0;
        for (const CFileEntry* entry : catalog.Entries()) {
            EXPECT_EQ(entry->m_strFilePath, files[i].m_strPath) << jobs;
            EXPECT_EQ(entry->m_strMD5, testing_support::ReferenceMd5(contents[i])) << jobs;
            ++i;
        }
    }
}

// Files handed on are measured by the threads before the next Add, as a walk that waits
// for a slow folder needs.
TEST(MeasuringPipelineTest, FilesHandedOnAreMeasuredBeforeTheNextAdd) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"f", "contents");
    std::atomic<bool> opened = false;
    testing_support::ScopedFaultHook hook([&](FileOperation operation, const std::wstring& p) {
        opened = opened || (operation == FileOperation::Open && p == path);
        return DWORD{0};
    });
    CFileCatalog catalog;
    CMeasuringPipeline pipeline(catalog, 2);
    // Time for the threads to wait for files, so that the file must wake one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pipeline.Add(path, Root(L"r"));
    pipeline.HandOn();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!opened && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(opened);
    pipeline.Finish();
    ASSERT_EQ(catalog.Entries().size(), 1u);
    EXPECT_EQ(catalog.Entries().front()->m_strMD5, testing_support::ReferenceMd5("contents"));
}

// While the appending waits for the oldest file, it measures files itself: here the one
// measuring thread is held at the first file it opens until the appending has opened 100
// others, and lets go after 20 s at the latest.
TEST(MeasuringPipelineTest, TheAppendingMeasuresFilesWhileItWaits) {
    TempTree tree;
    std::vector<CPendingFile> files;
    for (int i = 0; i < 1000; ++i) {
        files.push_back(
            {tree.WriteFile(L"f" + std::to_wstring(i), "file " + std::to_string(i)), Root(L"r")});
    }
    const std::thread::id appending = std::this_thread::get_id();
    std::atomic<int> openedByAppending = 0;
    std::atomic<bool> held = false;
    CFileCatalog catalog;
    {
        testing_support::ScopedFaultHook hook([&](FileOperation operation, const std::wstring&) {
            if (operation != FileOperation::Open) {
                return DWORD{0};
            }
            if (std::this_thread::get_id() == appending) {
                ++openedByAppending;
            } else if (!held.exchange(true)) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (openedByAppending < 100 && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            return DWORD{0};
        });
        CMeasuringPipeline pipeline(catalog, 1);
        for (const CPendingFile& file : files) {
            pipeline.Add(file.m_strPath, file.m_root);
        }
        pipeline.Finish();
    }
    EXPECT_GE(openedByAppending, 100);
    ASSERT_EQ(catalog.Entries().size(), files.size());
    std::size_t i = 0;
    for (const CFileEntry* entry : catalog.Entries()) {
        EXPECT_EQ(entry->m_strFilePath, files[i].m_strPath);
        EXPECT_EQ(entry->m_strMD5, testing_support::ReferenceMd5("file " + std::to_string(i)));
        ++i;
    }
}

#ifndef _WIN32
// Share modes do not exist here, so a file can change while it is digested. It is read
// again until a read sees no change and digests as the read before it, up to kMaxReads
// reads; one that never settles keeps no digest, length or version. The window's AddFile and
// the batch on one or more threads (through the lanes) do the same.
TEST(MeasuringPipelineTest, FileChangedWhileDigestedIsReadAgainUntilItSettles) {
    using testing_support::ReadChange;
    const struct {
        const char* name;
        std::vector<ReadChange> changes;
        bool settles;
    } kCases[] = {
        {"changes once", {ReadChange::grow, ReadChange::none}, true},
        {"changes on every read", {ReadChange::grow}, false},
        // The second read's change escapes the check of length, time and identity: only its
        // digest, unlike the third read's, shows that it is torn.
        {"changes, then changes unseen",
         {ReadChange::grow, ReadChange::hidden, ReadChange::none},
         false},
    };
    // Each longer than one read: a short file, and a long one that the workers share out.
    const std::size_t kLengths[] = {300000, 3 * 1024 * 1024 + 7};
    for (const auto& c : kCases) {
        for (const std::size_t length : kLengths) {
            // -1 stands for AddFile, 0 for the pipeline on the calling thread.
            for (const int jobs : {-1, 0, 1, 3}) {
                const std::string name = std::string(c.name) + ", " + std::to_string(length) +
                                         " bytes, " +
                                         (jobs < 0 ? "AddFile" : "-j" + std::to_string(jobs));
                TempTree tree;
                std::vector<CPendingFile> files;
                std::vector<std::string> contents;
                for (int i = 0; i < 20; ++i) {
                    contents.push_back(RandomBytes(i == 7 ? length : 1000u + i, i));
                    files.push_back({tree.WriteFile(L"r/f" + std::to_wstring(i), contents.back()),
                                     Root(L"r", tree.Path(L"r"))});
                }
                std::string settled = contents[7] + "+";
                settled[0] = static_cast<char>(~settled[0]);
                auto counts = std::make_shared<testing_support::ChangeCounts>();
                CFileCatalog catalog;
                {
                    testing_support::ScopedFaultHook hook(
                        testing_support::ChangeDuringReads(files[7].m_strPath, c.changes, counts));
                    if (jobs < 0) {
                        AddEachFile(catalog, files);
                    } else {
                        AddFiles(catalog, files, static_cast<unsigned>(jobs));
                    }
                }
                EXPECT_EQ(counts->opens.load(), CFileEntry::kMaxReads) << name;
                ASSERT_EQ(catalog.Entries().size(), files.size()) << name;
                auto entry = catalog.Entries().begin();
                for (std::size_t i = 0; i < files.size(); ++i, ++entry) {
                    const CFileEntry& measured = **entry;
                    EXPECT_EQ(measured.m_strFileName, L"f" + std::to_wstring(i)) << name;
                    EXPECT_EQ(measured.m_strRelativeDir, L"") << name;
                    if (i != 7) {
                        EXPECT_EQ(measured.m_strMD5, testing_support::ReferenceMd5(contents[i]));
                        EXPECT_FALSE(measured.m_bKeptChanging) << name;
                    } else if (c.settles) {
                        EXPECT_EQ(measured.m_strMD5, testing_support::ReferenceMd5(settled))
                            << name;
                        EXPECT_EQ(measured.m_nLength, length + 1) << name;
                        EXPECT_FALSE(measured.m_bKeptChanging) << name;
                    } else {
                        EXPECT_EQ(measured.m_strMD5, L"") << name;
                        EXPECT_EQ(measured.m_nLength, 0u) << name;
                        EXPECT_EQ(measured.m_strFileVersion, L"") << name;
                        EXPECT_TRUE(measured.m_bKeptChanging) << name;
                    }
                }
            }
        }
    }
}
#endif

}  // namespace
