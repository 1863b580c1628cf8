#include "catalog/path_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "catalog/file_entry.h"

namespace {

// Entries of the paths "/t/0" ... and the index over their positions, checked against
// what it should hold.
class PathIndexTest : public ::testing::Test {
  protected:
    static constexpr int kPaths = 3000;

    void SetUp() override {
        for (int i = 0; i < kPaths; ++i) {
            m_owned.push_back(std::make_unique<CFileEntry>(L"/t/" + std::to_wstring(i)));
            m_positions.push_back(m_list.insert(m_list.end(), m_owned.back().get()));
            m_held.push_back(false);
        }
    }

    void Insert(int i) {
        m_index.Insert(m_positions[i], CPathIndex::Hash((*m_positions[i])->m_strFilePath));
        m_held[i] = true;
    }

    void Erase(int i) {
        m_index.Erase(m_positions[i], CPathIndex::Hash((*m_positions[i])->m_strFilePath));
        m_held[i] = false;
    }

    // Every path of the first `paths`, and no other, is found at its own position exactly
    // when it is held.
    void ExpectHeldExactly(int paths = kPaths) {
        std::size_t held = 0;
        for (int i = 0; i < paths; ++i) {
            CPathIndex::Position found;
            const std::wstring path = L"/t/" + std::to_wstring(i);
            const bool isFound = m_index.Find(path, CPathIndex::Hash(path), &found);
            ASSERT_EQ(isFound, m_held[i]) << i;
            if (isFound) {
                EXPECT_TRUE(found == m_positions[i]) << i;
                ++held;
            }
        }
        EXPECT_EQ(m_index.Size(), held);
    }

    std::vector<std::unique_ptr<CFileEntry>> m_owned;
    std::list<CFileEntry*> m_list;
    std::vector<CPathIndex::Position> m_positions;
    std::vector<bool> m_held;
    CPathIndex m_index;
};

TEST_F(PathIndexTest, FindsEveryHeldPathAndNoOtherThroughGrowthAndRemovals) {
    std::mt19937 random(7);
    std::vector<int> order(kPaths);
    for (int i = 0; i < kPaths; ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), random);
    for (int i : order) {
        Insert(i);
    }
    ExpectHeldExactly();

    // Two of every three removed in another order, checked as they go.
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (order[n] % 3 != 0) {
            Erase(order[n]);
        }
        if (n % 500 == 0) {
            ExpectHeldExactly();
        }
    }
    ExpectHeldExactly();

    // Added again, interleaved with removals of the others.
    for (int i = 0; i < kPaths; ++i) {
        if (m_held[i]) {
            Erase(i);
        } else {
            Insert(i);
        }
    }
    ExpectHeldExactly();

    m_index.Clear();
    std::fill(m_held.begin(), m_held.end(), false);
    ExpectHeldExactly();
    Insert(5);
    ExpectHeldExactly();
}

// A few entries in the smallest table, added and removed at random many times over: runs
// of slots often cross the table's end and lose entries there.
TEST_F(PathIndexTest, RunsThatWrapAroundTheEndSurviveRemovals) {
    constexpr int kUsed = 40;
    std::mt19937 random(11);
    for (int step = 0; step < 20000; ++step) {
        const int i = static_cast<int>(random() % kUsed);
        if (m_held[i]) {
            Erase(i);
        } else if (m_index.Size() < 8) {
            Insert(i);
        }
        ExpectHeldExactly(kUsed);
    }
}

TEST_F(PathIndexTest, AnEmptyIndexFindsNothing) {
    CPathIndex::Position found;
    EXPECT_FALSE(m_index.Find(L"", CPathIndex::Hash(L""), &found));
    EXPECT_FALSE(m_index.Find(L"/t/0", CPathIndex::Hash(L"/t/0"), &found));
    EXPECT_EQ(m_index.Size(), 0u);
}

}  // namespace
