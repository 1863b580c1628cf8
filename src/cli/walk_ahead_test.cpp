#include "cli/walk_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A walk that finds `count` files named by their number, the first half under one root and
// the rest under another, then throws `error` when it is not empty.
std::function<void(const CWalkAhead::OnFile&)> CountingWalk(std::size_t count,
                                                            std::string error = {}) {
    return [count, error](const CWalkAhead::OnFile& onFile) {
        const auto first = std::make_shared<const CPendingRoot>(CPendingRoot{L"a", L"/a"});
        const auto second = std::make_shared<const CPendingRoot>(CPendingRoot{L"b", L"/b"});
        for (std::size_t i = 0; i < count; ++i) {
            onFile(std::to_wstring(i), i < count / 2 ? first : second, i * 3);
        }
        if (!error.empty()) {
            throw std::runtime_error(error);
        }
    };
}

// Takes every file, checking that they come in the order found with their roots; returns
// how many came.
std::size_t TakeAll(CWalkAhead& walk, std::size_t count) {
    CWalkAhead::CBatch found;
    std::size_t taken = 0;
    while (walk.Next(&found)) {
        for (const CWalkAhead::CFound& file : found.m_files) {
            EXPECT_EQ(file.m_strPath, std::to_wstring(taken));
            EXPECT_EQ(found.m_root->m_strRootName, taken < count / 2 ? L"a" : L"b");
            EXPECT_EQ(file.m_nLength, taken * 3);
            ++taken;
        }
    }
    return taken;
}

// Far more files than may wait to be taken, so that the walk waits for the taking; a
// count that fills no batch; none at all.
TEST(WalkAheadTest, EveryFileComesInTheOrderFound) {
    for (const std::size_t count : {100000u, 7u, 0u}) {
        CWalkAhead walk(CountingWalk(count));
        EXPECT_EQ(TakeAll(walk, count), count) << count;
    }
}

TEST(WalkAheadTest, AnExceptionThatEndsTheWalkComesAfterTheFilesBeforeIt) {
    CWalkAhead walk(CountingWalk(1000, "cannot go on"));
    CWalkAhead::CBatch found;
    std::size_t before = 0;
    try {
        while (walk.Next(&found)) {
            for (const CWalkAhead::CFound& file : found.m_files) {
                EXPECT_EQ(file.m_strPath, std::to_wstring(before++));
            }
        }
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "cannot go on");
    }
    EXPECT_EQ(before, 1000u);
}

// The taking stops early, as when measuring a file threw: the walk, which would otherwise
// go on for long, ends at its next file, and the destructor returns.
TEST(WalkAheadTest, DestroyingItEndsAWalkThatIsNotDone) {
    std::atomic<std::size_t> handed = 0;
    std::atomic<bool> ended = false;
    {
        CWalkAhead walk([&](const CWalkAhead::OnFile& onFile) {
            const auto root = std::make_shared<const CPendingRoot>();
            try {
                for (std::size_t i = 0; i < 100000000; ++i) {
                    onFile(L"file", root, 0);
                    ++handed;
                }
            } catch (...) {
                ended = true;
                throw;
            }
        });
        CWalkAhead::CBatch found;
        ASSERT_TRUE(walk.Next(&found));
    }
    EXPECT_TRUE(ended);
    EXPECT_LT(handed, 1000000u);
}

}  // namespace
