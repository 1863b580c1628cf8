/*
 * Runs a table of folder paths through GetKindName and compares each result with the expected
 * segment, the path itself being the failure message.
 */
#include <gtest/gtest.h>

#include "catalog/file_catalog.h"

namespace {

TEST(KindNameTest, KindIsTheSegmentAfterTheFirstGamesFolder) {
    // The search is not tied to a segment's start: in "myapp/games/cards/" it matches at 2, so the
    // kind runs from 12 to 17.
    const struct {
        const wchar_t* relativeDir;
        const wchar_t* kind;
    } kCases[] = {
        {L"", L""},
        {L"app/", L""},
        {L"app/games/", L""},
        {L"app/games/chess/", L"chess"},
        {L"app/games/chess/res/img/", L"chess"},
        {L"lib/app/games/cards/", L"cards"},
        {L"myapp/games/cards/", L"cards"},
        {L"App/Games/chess/", L""},
        {L"app/games/chess/app/games/cards/", L"chess"},
        {L"app/games/chess", L""},
        {L"app/games//", L""},
        {L"app/games/象棋/", L"象棋"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CFileCatalog::GetKindName(c.relativeDir), c.kind) << c.relativeDir;
    }
}

}  // namespace
