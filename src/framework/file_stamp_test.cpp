/*
 * Checks file stamps against files whose history the test controls. A stamp is compared with the
 * identity read on its own, with the present moment and with a second reading of the untouched
 * file. The last test alters a file, restores its length and write time, and expects the stamp to
 * differ all the same, which leaves the identity and the change time to show it. For that it has
 * to wait out a step of the file system's clock between the first stamp and the change.
 */
#include "framework/file_stamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::TempTree;

TEST(FileStampTest, ReadsTheLengthIdentityAndTimesOfAFile) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"a.txt", "12345");
    const std::int64_t before = GetFileStampNow();
    CFileStamp stamp;
    std::int64_t resolution = 0;
    ASSERT_TRUE(ReadFileStamp(path, &stamp, &resolution));
    EXPECT_EQ(stamp.m_nLength, 5u);
    EXPECT_GE(resolution, 1);
    EXPECT_LE(resolution, 2 * kFileStampTicksPerSecond);
    CFileIdentity identity;
    ASSERT_TRUE(GetFileIdentity(path, &identity));
    EXPECT_EQ(stamp.m_identity, identity);
    // The file was written a moment ago, on the clock that GetFileStampNow reads.
    const std::int64_t slack = 5 * kFileStampTicksPerSecond;
    // The allowance of five seconds exceeds the coarsest step accepted above, two seconds, so a
    // rounded time still passes.
    EXPECT_LE(stamp.m_nWriteTime, before + slack);
    EXPECT_GE(stamp.m_nWriteTime, before - slack);
    EXPECT_GE(stamp.m_nChangeTime, before - slack);
    CFileStamp again;
    ASSERT_TRUE(ReadFileStamp(path, &again, &resolution));
    EXPECT_EQ(stamp, again);
}

TEST(FileStampTest, FailsForWhatIsNoRegularFile) {
    TempTree tree;
    tree.MakeDir(L"folder");
    CFileStamp stamp;
    std::int64_t resolution = 0;
    EXPECT_FALSE(ReadFileStamp(tree.Path(L"folder"), &stamp, &resolution));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(ReadFileStamp(tree.Path(L"missing"), &stamp, &resolution));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

// Each change that keeps the length and puts the write time back still changes the stamp.
TEST(FileStampTest, AChangeWithTheWriteTimePutBackChangesTheStamp) {
    struct Case {
        const char* name;
        std::function<void(const TempTree&, const std::wstring&)> change;
    };
    const std::vector<Case> cases = {
        {"rewritten in place",
         [](const TempTree& tree, const std::wstring&) { tree.WriteFile(L"a.txt", "XYZ"); }},
        {"replaced by a rename",
         [](const TempTree& tree, const std::wstring& path) {
             tree.WriteFile(L"b.txt", "XYZ");
             // Both files exist until this rename, so a.txt ends up naming a different object and
             // the identity changes too.
             std::filesystem::rename(FsPath(tree.Path(L"b.txt")), FsPath(path));
         }},
        {"renamed away and back",
         [](const TempTree& tree, const std::wstring& path) {
             // Object and contents stay the same here, so only the change time can differ.
             std::filesystem::rename(FsPath(path), FsPath(tree.Path(L"c.txt")));
             std::filesystem::rename(FsPath(tree.Path(L"c.txt")), FsPath(path));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const std::wstring path = tree.WriteFile(L"a.txt", "abc");
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
        std::filesystem::last_write_time(FsPath(path), old);
        CFileStamp before;
        std::int64_t resolution = 0;
        ASSERT_TRUE(ReadFileStamp(path, &before, &resolution));
        // Past a step of the change time, and a tick of the clock that sets it.
        while (GetFileStampNow() <
               before.m_nChangeTime + resolution + kFileStampTicksPerSecond / 20) {
            // With a step of two seconds the wait ends 2.05 seconds after the stamped change time.
            // A change made sooner could fall into the same step and leave that time equal.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        c.change(tree, path);
        // Has to follow the change, because writing a file gives it a fresh write time.
        std::filesystem::last_write_time(FsPath(path), old);
        CFileStamp after;
        ASSERT_TRUE(ReadFileStamp(path, &after, &resolution));
        // "abc" and "XYZ" are both three bytes long, so neither this field nor the write time can
        // account for the difference required below.
        EXPECT_EQ(after.m_nLength, before.m_nLength);
        EXPECT_EQ(after.m_nWriteTime, before.m_nWriteTime);
        EXPECT_NE(after, before);
    }
}

}  // namespace
