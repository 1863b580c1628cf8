/*
 * Checks the byte sum at the edge of 64 bits and then one comparison of two small releases built
 * by hand, with no folder read. The second test sets up `before` and `after` so that each file
 * shows one case, then checks the differing files, the totals and the manifest summaries in that
 * order. It ends by comparing a release with itself, which must find nothing.
 */
#include "manifest/release_diff.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(ReleaseDiffTest, ByteSumsNeverWrap) {
    const struct {
        std::vector<std::uint64_t> parts;
        std::uint64_t sum;
        bool tooLarge;
    } cases[] = {
        {{}, 0, false},
        {{1, 2, 3}, 6, false},
        {{kMax}, kMax, false},
        {{kMax - 1, 1}, kMax, false},
        {{kMax, 1}, 0, true},
        {{kMax / 2 + 1, kMax / 2 + 1}, 0, true},
        // Once too large, a sum stays so.
        {{kMax, 1, 0}, 0, true},
    };
    // The sum is compared just for the cases that fit, so nBytes is left open once bTooLarge is
    // set; the 0 in those rows is a filler.
    for (const auto& c : cases) {
        CByteSum sum;
        for (const std::uint64_t part : c.parts) {
            sum.Add(part);
        }
        EXPECT_EQ(sum.bTooLarge, c.tooLarge) << c.parts.size();
        if (!c.tooLarge) {
            EXPECT_EQ(sum.nBytes, c.sum);
        }
    }
}

// Each kind of change, the manifests' summaries and the totals, with download sums past
// the largest 64-bit number reported as too large, per manifest and in total.
TEST(ReleaseDiffTest, ComparesByPathAndSumsTheDownloadWithoutWrapping) {
    CRelease before;
    before.m_manifests = {{"0", L"0.json", 3, L"", true}, {"chess", L"chess.json", 1, L"", true}};
    // The last number of a file is an index into m_manifests of its own release, so 0 means 0.json
    // here and chess.json in `after`.
    before.m_files = {{"same.txt", "A", 1, 0},
                      {"gone.txt", "B", 2, 0},
                      {"edit.txt", "C", 3, 0},
                      {"app/games/chess/m.lua", "D", 4, 1}};
    CRelease after;
    after.m_manifests = {{"chess", L"chess.json", 2, L"", true}, {"0", L"0.json", 3, L"", true}};
    after.m_files = {{"app/games/chess/m.lua", "D", 4, 0},
                     {"big.pak", "E", kMax, 1},
                     {"same.txt", "A", 1, 1},
                     {"edit.txt", "X", 5, 1},
                     {"new.txt", "F", 1, 1}};
    // m.lua moves from the second manifest of the old release to the first of the new one,
    // but stays in chess.json: by kind it has not moved.
    const CManifestEncoding encoding(CCodePage{});
    CReleaseDiff diff;
    std::wstring error;
    ASSERT_TRUE(CompareReleases(before, after, encoding, &diff, &error)) << error.size();
    std::vector<std::pair<std::string, CReleaseChange>> files;
    for (const CFileDifference& file : diff.m_files) {
        files.emplace_back((file.after ? file.after : file.before)->strPath, file.change);
    }
    // same.txt is absent although its index goes from 0 to 1, because both name 0.json.
    EXPECT_EQ(files, (std::vector<std::pair<std::string, CReleaseChange>>{
                         {"big.pak", CReleaseChange::added},
                         {"edit.txt", CReleaseChange::changed},
                         {"gone.txt", CReleaseChange::removed},
                         {"new.txt", CReleaseChange::added}}));
    EXPECT_EQ(diff.m_nAdded, 2u);
    EXPECT_EQ(diff.m_nRemoved, 1u);
    EXPECT_EQ(diff.m_nChanged, 1u);
    // big.pak, edit.txt and new.txt are downloaded: kMax + 5 + 1 bytes, which is past 64 bits. All
    // three are in 0.json, so its own sum is too large as well.
    EXPECT_EQ(diff.m_nDownloadFiles, 3u);
    EXPECT_TRUE(diff.m_downloadBytes.bTooLarge);
    ASSERT_EQ(diff.m_manifests.size(), 2u);
    EXPECT_EQ(diff.m_manifests[0].strName, L"chess.json");
    EXPECT_STREQ(diff.m_manifests[0].GetChangeName(), L"unchanged");
    EXPECT_EQ(diff.m_manifests[0].nDownloadFiles, 0u);
    EXPECT_STREQ(diff.m_manifests[1].GetChangeName(), L"changed");
    EXPECT_EQ(diff.m_manifests[1].nDownloadFiles, 3u);
    EXPECT_TRUE(diff.m_manifests[1].downloadBytes.bTooLarge);
    EXPECT_TRUE(diff.Differs());

    // The release holds a file of kMax bytes, yet the sum stays 0 because a file that does not
    // differ adds nothing.
    CReleaseDiff same;
    ASSERT_TRUE(CompareReleases(after, after, encoding, &same, &error));
    EXPECT_FALSE(same.Differs());
    EXPECT_EQ(same.m_downloadBytes.nBytes, 0u);
}

}  // namespace
