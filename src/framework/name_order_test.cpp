/*
 * Pins the folder order with two tables: one for the upper-casing of single code units, one for
 * the comparison of whole names. The expected values are written out as literals, so the results
 * are not measured against a library's own case tables.
 */
#include "framework/name_order.h"

#include <gtest/gtest.h>

namespace {

// Simple arithmetic would fail here: taking 0x20 from each unit of U+00E0 to U+00FF would turn
// U+00F7 into U+00D7, and U+00FF has its capital at U+0178.
TEST(NameOrderTest, UpcasesEachCodeUnitByItsSimpleUppercaseMapping) {
    const struct {
        char16_t unit;
        char16_t upper;
    } kCases[] = {
        {u'a', u'A'},           {u'z', u'Z'},           {u'A', u'A'},
        {u'{', u'{'},           {u'_', u'_'},           {u'\u00E9', u'\u00C9'},
        {u'\u00FF', u'\u0178'}, {u'\u00DF', u'\u00DF'}, {u'\u00F7', u'\u00F7'},
        {u'\u0101', u'\u0100'}, {u'\u0100', u'\u0100'}, {u'\u0102', u'\u0102'},
        {u'\u03C9', u'\u03A9'}, {u'\u0430', u'\u0410'}, {u'\u1F80', u'\u1F88'},
        {u'\u2170', u'\u2160'}, {u'\u24D0', u'\u24B6'}, {u'\uFF41', u'\uFF21'},
        {u'\u4E2D', u'\u4E2D'}, {0xD835, 0xD835},       {0xDC9C, 0xDC9C},
        {u'\uFFFF', u'\uFFFF'},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(static_cast<int>(UpcaseCodeUnit(c.unit)), static_cast<int>(c.upper))
            << std::hex << static_cast<int>(c.unit);
    }
}

// Where wchar_t has 32 bits, U+1D49C is one element and larger than U+FF5A; it comes first only
// when compared by its leading surrogate, 0xD835.
TEST(NameOrderTest, ComparesUpcasedUtf16CodeUnits) {
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        int order;
    } kCases[] = {
        {L"a", L"B", -1},
        {L"B", L"a", 1},
        // Lowercase letters sort as capitals, before "[" and "_".
        {L"_", L"a", 1},
        {L"[", L"z", 1},
        {L"a", L"ab", -1},
        {L"a.txt", L"a1.txt", -1},
        {L"\u00E9", L"F", 1},
        {L"\u00E9", L"\u00CA", -1},
        {L"\u03C92", L"\u03A9.", 1},
        // UTF-16 order: a surrogate pair comes before the characters above U+D7FF.
        {L"\U0001D49C", L"\uFF5A", -1},
        {L"\U0001D49C", L"\u4E2D", 1},
        {L"name\U0001D49C", L"name\uFF5A", -1},
        {L"\U0001D49Cx", L"\U0001D49CY", -1},
        // Equal after upper-casing: the code units decide; equal texts give 0.
        {L"A", L"a", -1},
        {L"a", L"A", 1},
        {L"a", L"a", 0},
        {L"file1A", L"file1a", -1},
        {L"xAb", L"xaB", -1},
        // A later difference after upper-casing outweighs an earlier one of case only.
        {L"Ab", L"aC", -1},
        {L"aC", L"Ab", 1},
        {L"", L"", 0},
        {L"", L"a", -1},
    };
    for (const auto& c : kCases) {
        const int order = CompareNtfsOrder(c.a, c.b);
        // Only the sign of the result is promised, so a return of -32 becomes 0 - 1 = -1 before
        // the check.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    }
}

}  // namespace
