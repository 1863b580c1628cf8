#include "catalog/folder_lister.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalog/folder_scan.h"
#include "framework/path.h"
#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::MakeDirectoryLink;
using testing_support::TempTree;

// What a walk handed on and left out, in order.
struct CWalked {
    std::vector<std::wstring> files;
    std::vector<CScanSkip> skipped;
    std::size_t excludedFiles = 0;
    std::size_t excludedFolders = 0;

    bool operator==(const CWalked&) const = default;
};

// Walks `folder` as WalkFolder does, leaving out folders named "skipped" and files ending
// with ".tmp", with `lister` when given.
CWalked Walk(const std::wstring& folder, CFolderLister* lister) {
    CWalked walked;
    CScanExclusion exclusion;
    exclusion.m_isExcluded = [](std::wstring_view path, bool isFolder) {
        return isFolder ? path.ends_with(L"skipped") : path.ends_with(L".tmp");
    };
    WalkFolder(
        folder, L"root",
        [&](std::wstring path, const std::shared_ptr<const CPendingRoot>& root) {
            EXPECT_EQ(root->m_strRootName, L"root");
            walked.files.push_back(std::move(path));
        },
        &walked.skipped, &exclusion, lister);
    walked.excludedFiles = exclusion.m_nFiles;
    walked.excludedFolders = exclusion.m_nFolders;
    return walked;
}

TEST(FolderListerTest, WalkListedAheadHandsOnAndLeavesOutWhatTheWalkAloneDoes) {
    TempTree tree;
    // Folders and files mixed in NTFS order, folders deep and wide, empty ones, ones left
    // out with files below them, one that cannot be listed and, where links can be made,
    // two loops and a link elsewhere.
    for (int game = 0; game < 4; ++game) {
        const std::wstring g = L"root/G" + std::to_wstring(game) + L"/";
        for (int folder = 0; folder < 12; ++folder) {
            const std::wstring d = g + L"d" + std::to_wstring(folder) + L"/";
            for (int file = 0; file < 3 + folder % 4; ++file) {
                tree.WriteFile(d + L"f" + std::to_wstring(file), "f");
            }
            tree.WriteFile(d + L"deeper/" + std::wstring(folder % 3, L'x') + L"z.bin", "z");
        }
        tree.WriteFile(g + L"a.txt", "a");
        tree.WriteFile(g + L"x.tmp", "x");
        tree.MakeDir(g + L"empty");
        tree.WriteFile(g + L"skipped/inside.txt", "i");
        tree.WriteFile(g + L"skipped/below/inside.txt", "i");
        tree.WriteFile(g + L"askipped/inside.txt", "i");
        tree.WriteFile(g + L"zz/last.txt", "l");
    }
    tree.WriteFile(L"root/refused/r.txt", "r");
    tree.WriteFile(L"root/\u00E9t\u00E9/e.txt", "e");
    tree.WriteFile(L"elsewhere/e.txt", "e");
    MakeDirectoryLink(tree.Path(L"root"), tree.Path(L"root/G1/d3/up"));
    MakeDirectoryLink(tree.Path(L"root/G2"), tree.Path(L"root/G2/self"));
    MakeDirectoryLink(tree.Path(L"elsewhere"), tree.Path(L"root/out"));
    const std::wstring refused = tree.Path(L"root/refused/");
    testing_support::ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) {
        return operation == FileOperation::Enumerate && path == refused ? ERROR_ACCESS_DENIED
                                                                        : DWORD{0};
    });

    const CWalked alone = Walk(tree.Path(L"root"), nullptr);
    ASSERT_GT(alone.files.size(), 250u);
    ASSERT_FALSE(alone.skipped.empty());
    ASSERT_EQ(alone.excludedFolders, 8u);
    // With one thread or several, and with room for every listing or for almost none, so
    // that the walk also waits for listings under way and lists folders itself.
    for (const unsigned threads : {1u, 3u}) {
        for (const std::size_t names : {CFolderLister::kNamesAhead, std::size_t{1}}) {
            CFolderLister lister(threads, names);
            EXPECT_EQ(Walk(tree.Path(L"root"), &lister), alone) << threads << " " << names;
            // The lister serves one walk after another.
            EXPECT_EQ(Walk(tree.Path(L"root/G0"), &lister), Walk(tree.Path(L"root/G0"), nullptr));
        }
    }
}

TEST(FolderListerTest, FoldersLeftOutAreNeverReadAndAFailedReadReachesTheWalk) {
    TempTree tree;
    tree.WriteFile(L"root/a/f", "f");
    tree.WriteFile(L"root/skipped/inside/f", "f");
    tree.WriteFile(L"root/b/f", "f");
    tree.WriteFile(L"root/c/f", "f");
    const std::wstring failing = tree.Path(L"root/b/");
    std::mutex mutex;
    std::set<std::wstring> enumerated;
    std::atomic<bool> fail = false;
    testing_support::ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) {
        if (operation == FileOperation::Enumerate) {
            std::lock_guard<std::mutex> lock(mutex);
            enumerated.insert(path);
            if (fail && path == failing) {
                throw std::bad_alloc();
            }
        }
        return DWORD{0};
    });
    for (const unsigned threads : {1u, 2u}) {
        CFolderLister lister(threads);
        const CWalked walked = Walk(tree.Path(L"root"), &lister);
        EXPECT_EQ(walked.excludedFolders, 1u);
        EXPECT_EQ(walked.files.size(), 3u);
        EXPECT_FALSE(enumerated.contains(tree.Path(L"root/skipped/"))) << threads;
        EXPECT_FALSE(enumerated.contains(tree.Path(L"root/skipped/inside/"))) << threads;

        // What listing a folder throws on a thread leaves the walk as it does without one.
        fail = true;
        EXPECT_THROW(Walk(tree.Path(L"root"), nullptr), std::bad_alloc);
        EXPECT_THROW(Walk(tree.Path(L"root"), &lister), std::bad_alloc) << threads;
        fail = false;
    }
}

TEST(FolderListerTest, ListingsLeftUntakenGiveTheirRoomBack) {
    TempTree tree;
    const std::wstring first = tree.MakeDir(L"first");
    tree.WriteFile(L"first/a", "a");
    const std::wstring second = tree.MakeDir(L"second");
    tree.WriteFile(L"second/b", "b");
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::wstring> listedByThreads;
    testing_support::ScopedFaultHook hook([&](FileOperation operation, const std::wstring& path) {
        if (operation == FileOperation::Enumerate && std::this_thread::get_id() != caller) {
            std::lock_guard<std::mutex> lock(mutex);
            listedByThreads.push_back(path);
        }
        return DWORD{0};
    });
    const auto listedByAThread = [&](const std::wstring& folder) {
        for (int wait = 0; wait < 2000; ++wait) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (const std::wstring& path : listedByThreads) {
                    if (path == folder + kPathSeparator) {
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    // Room for one name: the first listing fills it, and the second can be made ahead only
    // once the first one's handle has gone untaken.
    CFolderLister lister(1, 1);
    std::vector<std::shared_ptr<CFolderLister::CAhead>> handles = lister.Ask({first});
    ASSERT_TRUE(listedByAThread(first));
    handles = lister.Ask({second});
    EXPECT_TRUE(listedByAThread(second));
    CFolderListing listing;
    lister.Take(*handles[0], &listing);
    EXPECT_TRUE(listing.m_bFound);
    EXPECT_TRUE(listing.m_bIdentified);
    EXPECT_EQ(listing.m_find.ItemCount(), 3u);
}

}  // namespace
