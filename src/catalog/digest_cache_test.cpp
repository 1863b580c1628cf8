#include "catalog/digest_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "catalog/file_entry.h"
#include "framework/file.h"
#include "framework/file_stamp.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::TempTree;

TEST(DigestCacheTest, OnlyTimesSafelyOlderThanTheRecordingAreTrusted) {
    const std::int64_t second = kFileStampTicksPerSecond;
    const std::int64_t margin = kRacyMarginSeconds * second;
    const std::int64_t moment = 1000 * second;
    struct Case {
        const char* name;
        std::int64_t write;
        std::int64_t change;
        std::int64_t resolution;
        bool trusted;
    };
    // Both times have to be old enough, so some rows move only one of them into the margin. The
    // resolution counts against a time: with steps of 2 seconds, a time 1 second before the margin
    // may stand for a write up to 1 second inside it and is refused, while one 2 seconds before it
    // just passes. With a resolution of 1 tick, a single tick before the margin is enough.
    const std::vector<Case> cases = {
        {"long before", 10 * second, 10 * second, 1, true},
        {"just past the margin", moment - margin - 1, moment - margin - 1, 1, true},
        {"at the margin", moment - margin, moment - margin - 1, 1, false},
        {"changed in the margin", moment - 100 * second, moment - 1, 1, false},
        {"written in the margin", moment - 1, moment - 100 * second, 1, false},
        {"within a FAT step", moment - margin - second, moment - margin - second, 2 * second,
         false},
        {"past a FAT step", moment - margin - 2 * second, moment - margin - 2 * second, 2 * second,
         true},
        {"after the recording", moment + second, moment + second, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileStamp stamp;
        stamp.m_nWriteTime = c.write;
        stamp.m_nChangeTime = c.change;
        EXPECT_EQ(IsSafelyOlder(stamp, c.resolution, moment), c.trusted);
    }
}

// Saves into `path` a cache holding one remembered file; returns whether it was saved.
bool SaveOne(const std::wstring& path, const std::wstring& file, const std::wstring& md5) {
    CDigestCache cache;
    CFileEntry entry(file);
    entry.m_strMD5 = md5;
    CFileStamp stamp;
    // Callers pass 32 digits, so the length is 32 in each of these caches and they differ only by
    // path and digest.
    stamp.m_nLength = md5.size();
    cache.Remember(entry, stamp);
    std::wstring reason;
    return cache.Save(path, &reason);
}

// A cache whose every file was recalled, and no other remembered, is left as it is only
// where it was read from and while that file is still there unchanged; otherwise it is
// written, as a run that remembered other files writes it.
TEST(DigestCacheTest, ACacheThatWouldBeWrittenAgainIsLeftOnlyWhereItStillIs) {
    TempTree tree;
    const std::wstring read = tree.Path(L"read.cache");
    const std::wstring elsewhere = tree.Path(L"elsewhere.cache");
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        // A reference, so the string has to outlive the table; `read` and `elsewhere` do.
        const std::wstring& target;
        bool written;
    };
    const std::vector<Case> cases = {
        {"unchanged", [] {}, read, false},
        {"saved elsewhere", [] {}, elsewhere, true},
        {"removed meanwhile", [&] { std::filesystem::remove(FsPath(read)); }, read, true},
        {"replaced meanwhile",
         [&] { ASSERT_TRUE(SaveOne(read, L"/other", std::wstring(32, L'B'))); }, read, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(FsPath(elsewhere));
        // Each round writes the file anew, since an earlier case may have removed or replaced it.
        ASSERT_TRUE(SaveOne(read, L"/x", std::wstring(32, L'A')));
        CDigestCache cache;
        std::wstring reason;
        ASSERT_EQ(cache.Load(read, &reason), CDigestCache::Loaded::loaded);
        // Index 0 is the only file loaded. Recalling it makes the cache hold just what the file
        // held, which is the condition for leaving the file alone.
        cache.RememberRecalled(0);
        c.meanwhile();
        // A missing target counts as empty, so any cache written there shows as a change. In
        // "replaced meanwhile" the bytes before hold "/other" and those after hold "/x".
        const bool existed = std::filesystem::exists(FsPath(c.target));
        const std::string before = existed ? testing_support::ReadFileBytes(c.target) : "";
        ASSERT_TRUE(cache.Save(c.target, &reason)) << Utf8FromWide(reason);
        const std::string after = testing_support::ReadFileBytes(c.target);
        EXPECT_EQ(after != before, c.written);
        CDigestCacheTable table;
        std::string error;
        ASSERT_TRUE(ReadDigestCache(after, &table, &error)) << error;
        ASSERT_EQ(table.Size(), 1u);
        EXPECT_EQ(table.KeyAt(0), "/x");
    }
}

TEST(DigestCacheTest, ConcurrentSavesLeaveAWholeCacheForEveryReader) {
    TempTree tree;
    const std::wstring path = tree.Path(L"shared.cache");
    ASSERT_TRUE(SaveOne(path, L"/start", std::wstring(32, L'0')));
    std::atomic<bool> stop{false};
    std::vector<std::jthread> writers;
    for (int writer = 0; writer < 2; ++writer) {
        // `writer` is captured by value because the loop changes it while the threads run.
        writers.emplace_back([&, writer] {
            for (int round = 0; round < 40; ++round) {
                // Where share modes exist, a rename over a file that a reader holds open
                // fails, which the writer reports; it never leaves a part of a cache.
                const bool saved =
                    SaveOne(path, L"/w" + std::to_wstring(writer), std::wstring(32, L"AB"[writer]));
                EXPECT_TRUE(saved || kShareModesExist);
            }
        });
    }
    int loads = 0;
    std::jthread reader([&] {
        while (!stop) {
            CDigestCache cache;
            std::wstring reason;
            const CDigestCache::Loaded loaded = cache.Load(path, &reason);
            // Where share modes exist, an open that meets a rename in progress is refused:
            // that reader reads no cache, but never a part of one.
            if (loaded != CDigestCache::Loaded::loaded) {
                EXPECT_TRUE(kShareModesExist) << Utf8FromWide(reason);
                // Searching backwards from position 0 can match only at the start, so this is a
                // test for a prefix.
                EXPECT_NE(reason.rfind(L"at byte ", 0), 0u) << Utf8FromWide(reason);
            }
            loads += loaded == CDigestCache::Loaded::loaded ? 1 : 0;
        }
    });
    // Destroying a jthread joins it, so `stop` is set only after all the saves are done and the
    // reader runs alongside them.
    writers.clear();
    stop = true;
    // `loads` is a plain int, so the reader has to be joined before it is read here.
    reader.join();
    EXPECT_GT(loads, 0);
    // Nothing but the cache is left in its folder.
    std::vector<std::filesystem::path> names;
    for (const auto& item : std::filesystem::directory_iterator(FsPath(tree.Root()))) {
        names.push_back(item.path().filename());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "shared.cache");
}

TEST(DigestCacheTest, RemembersOnlyEntriesWithADigestAndTheLastOfAPath) {
    TempTree tree;
    const std::wstring path = tree.Path(L"c");
    CDigestCache cache;
    CFileStamp stamp;
    const auto remember = [&](const wchar_t* file, const std::wstring& md5, bool keptChanging) {
        CFileEntry entry(file);
        entry.m_strMD5 = md5;
        entry.m_bKeptChanging = keptChanging;
        cache.Remember(entry, stamp);
    };
    // Of these six calls two files remain: "/unread" has no digest, "/changing" kept changing,
    // "/lower" has lower-case digits, and the second "/b" replaces the first.
    remember(L"/b", std::wstring(32, L'1'), false);
    remember(L"/a", std::wstring(32, L'2'), false);
    remember(L"/unread", L"", false);
    remember(L"/changing", std::wstring(32, L'3'), true);
    remember(L"/lower", std::wstring(32, L'a'), false);
    remember(L"/b", std::wstring(32, L'4'), false);
    std::wstring reason;
    ASSERT_TRUE(cache.Save(path, &reason));
    CDigestCacheTable table;
    std::string error;
    ASSERT_TRUE(ReadDigestCache(testing_support::ReadFileBytes(path), &table, &error)) << error;
    ASSERT_EQ(table.Size(), 2u);
    // The keys come out sorted, although "/b" was remembered before "/a".
    EXPECT_EQ(table.KeyAt(0), "/a");
    EXPECT_EQ(table.KeyAt(1), "/b");
    // The digits "44" make the byte 0x44; the first digest of "/b" would have given 0x11.
    EXPECT_EQ(table.FileAt(1).m_digest[0], 0x44);
}

// What comes to the cache's path during the run, after the command's check, is not
// replaced: the save refuses, and the path keeps its bytes.
TEST(DigestCacheTest, SaveReplacesOnlyNothingOrACache) {
    TempTree tree;
    const std::wstring path = tree.Path(L"target");
    struct Case {
        const char* name;
        std::function<void()> make;
        CDigestCache::PathUse use;
    };
    const std::vector<Case> cases = {
        {"a cache", [] {}, CDigestCache::PathUse::usable},
        {"nothing", [&] { std::filesystem::remove(FsPath(path)); }, CDigestCache::PathUse::usable},
        {"an empty file", [&] { tree.WriteFile(L"target", ""); }, CDigestCache::PathUse::usable},
        {"a manifest", [&] { tree.WriteFile(L"target", "[{}]"); }, CDigestCache::PathUse::foreign},
        {"a folder",
         [&] {
             std::filesystem::remove(FsPath(path));
             std::filesystem::create_directory(FsPath(path));
         },
         CDigestCache::PathUse::foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDigestCache cache;
        CFileEntry entry(L"/y");
        entry.m_strMD5 = std::wstring(32, L'B');
        cache.Remember(entry, CFileStamp{});
        std::filesystem::remove_all(FsPath(path));
        ASSERT_TRUE(SaveOne(path, L"/x", std::wstring(32, L'A')));
        c.make();
        std::wstring reason;
        EXPECT_EQ(CDigestCache::ExaminePath(path, &reason), c.use);
        const bool file = std::filesystem::is_regular_file(FsPath(path));
        const std::string before = file ? testing_support::ReadFileBytes(path) : "";
        const bool saved = cache.Save(path, &reason);
        EXPECT_EQ(saved, c.use == CDigestCache::PathUse::usable) << Utf8FromWide(reason);
        if (!saved) {
            EXPECT_EQ(std::filesystem::is_regular_file(FsPath(path)), file);
            EXPECT_EQ(file ? testing_support::ReadFileBytes(path) : "", before);
        }
        // Nothing is left beside it.
        std::size_t items = 0;
        for ([[maybe_unused]] const auto& item :
             std::filesystem::directory_iterator(FsPath(tree.Root()))) {
            ++items;
        }
        EXPECT_EQ(items, std::filesystem::exists(FsPath(path)) ? 1u : 0u);
    }
}

// The racy rule reads the file system's clock: a file changed just now is not remembered,
// however far ahead the host's clock is, and a file settled by the file system's clock is
// remembered only once the host's clock agrees too. What is not remembered is measured
// again by the next run, so a rewrite within the file system's timestamp step is seen.
TEST(DigestCacheTest, OnlyFilesSettledByTheFileSystemsClockAreRemembered) {
    TempTree tree;
    const std::int64_t second = kFileStampTicksPerSecond;
    const std::wstring settled = tree.WriteFile(L"settled.txt", "old");
    // Older than the racy margin by the file system's clock, whatever the host says.
    for (;;) {
        CFileStamp stamp;
        std::int64_t resolution = 0;
        std::int64_t now = 0;
        std::uint64_t volume = 0;
        ASSERT_TRUE(ReadFileStamp(settled, &stamp, &resolution));
        ASSERT_TRUE(ReadFileSystemNow(tree.Path(L"probe"), &now, &volume));
        EXPECT_FALSE(std::filesystem::exists(FsPath(tree.Path(L"probe"))));
        if (IsSafelyOlder(stamp, resolution, now)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::wstring fresh = tree.WriteFile(L"fresh.txt", "new");
    struct Case {
        const char* name;
        // The host's clock against the real one.
        std::int64_t skew;
        // Whether the cache is read from the file system of the files.
        bool beside;
        bool settledRemembered;
    };
    const std::vector<Case> cases = {
        {"host 10 s ahead", 10 * second, true, true},
        {"host in time", 0, true, true},
        {"host 10 s behind", -10 * second, true, false},
        {"no reading of the file system's clock", 10 * second, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDigestCache cache(GetFileStampNow() + c.skew);
        std::wstring reason;
        const std::wstring path = c.beside ? tree.Path(L"digest.cache") : L"/nonexistent/c";
        ASSERT_EQ(cache.Load(path, &reason), CDigestCache::Loaded::missing);
        const auto stamped = [&](const std::wstring& file) {
            CFileEntry entry(file);
            CFileStamp stamp;
            bool result = true;
            std::size_t recalled = 0;
            EXPECT_FALSE(cache.Recall(entry, tree.Root(), &stamp, &result, &recalled));
            return result;
        };
        EXPECT_EQ(stamped(settled), c.settledRemembered);
        EXPECT_FALSE(stamped(fresh));
        if (!c.beside) {
            // The fresh file's change time is a reading of the clock, later than the
            // settled file's by more than the margin.
            EXPECT_TRUE(stamped(settled));
        }
    }
}

}  // namespace
