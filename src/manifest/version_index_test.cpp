/*
 * Tests the reader with whole version files given as string literals. The accepted texts go
 * through Read, which reports an unexpected refusal together with its message; the refused ones
 * call ReadVersionIndex directly and look for a part of the error. Both tables are walked in a
 * loop, and the text is added to the checks so that a failing row can be told from the others.
 */
#include "manifest/version_index.h"
#include "testing/manifest_samples.h"

#include <gtest/gtest.h>

namespace {

// A refusal is recorded but does not stop the test; the pairs come back empty, and the size check
// in the caller then ends it before anything is indexed.
std::vector<CVersionPair> Read(std::string_view text) {
    std::vector<CVersionPair> pairs;
    std::string error;
    EXPECT_TRUE(ReadVersionIndex(text, &pairs, &error)) << text << ": " << error;
    return pairs;
}

TEST(VersionIndexTest, ReadsThePairsInOrder) {
    const auto pairs = Read(testing_support::kSampleVersionIndex);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].strKind, "chess");
    EXPECT_EQ(pairs[0].strMD5, "32C69FCD454D713DCD0B3521E913ED2C");
    EXPECT_EQ(pairs[1].strKind, "cards");
    EXPECT_EQ(pairs[2].strKind, "0");
    EXPECT_EQ(pairs[2].strMD5, "548A3662CF462B51AD5F251175F73474");
}

// The profile-string rules: names without case, blanks and quotes dropped, the first
// section and the first key of a name counting, any line end, other lines ignored.
TEST(VersionIndexTest, ReadsAsTheProfileFunctionsDo) {
    // Among the rows are lone CR line ends, quotes that do not match and so stay in the value, and
    // an empty MD5. The row with a NUL gives its length, 42, because a view made from the bare
    // literal would end at the NUL.
    const struct {
        std::string_view text;
        std::string_view kind;
        std::string_view md5;
    } kCases[] = {
        {"[versioninfo]\nkindid_1=0\nmd5_1=A\ncount=1", "0", "A"},
        {"  [ VersionInfo ]  \r KindID_1 =  0 \t\r MD5_1=\"A B\"\rCount = 1 ", "0", "A B"},
        {"[VersionInfo]\nKindID_1='chess'\nMD5_1=\nCount=1", "chess", ""},
        {"[VersionInfo]\nKindID_1=\"chess'\nMD5_1=x\nCount=1", "\"chess'", "x"},
        {"[VersionInfo]\nKindID_1=a\nKindID_1=b\nMD5_1=x\nCount=1", "a", "x"},
        {"; note\n[Other]\nKindID_1=b\n[VersionInfo]\nKindID_1=a\nno equals\nMD5_1=x\nCount=1", "a",
         "x"},
        {"[VersionInfo]\nKindID_1=a\nMD5_1=x\nCount=1\n[VersionInfo]\nCount=2", "a", "x"},
        {std::string_view("[VersionInfo]\nKindID_1=a\0b\nMD5_1=x\nCount=1", 42), "a", "x"},
        // A double-byte kind in the writer's encoding stays as its bytes.
        {"[VersionInfo]\r\nKindID_1=\x81\x5C\xB1\xED\r\nMD5_1=x\r\nCount=1", "\x81\x5C\xB1\xED",
         "x"},
    };
    for (const auto& c : kCases) {
        const auto pairs = Read(c.text);
        ASSERT_EQ(pairs.size(), 1u) << c.text;
        EXPECT_EQ(pairs[0].strKind, c.kind) << c.text;
        EXPECT_EQ(pairs[0].strMD5, c.md5) << c.text;
    }
}

// Found by hand or by the fuzzer.
TEST(VersionIndexTest, RefusesMalformedVersionFiles) {
    // Count=3 stands in a text of four lines, so the message says "from 1 to 2". The two blank
    // lines in the row with Count=2 raise the total to six lines and the limit to 3; the count
    // then passes, and the missing second pair is what gets reported.
    const struct {
        std::string_view text;
        std::string_view error;
    } kCases[] = {
        {"", "no section [VersionInfo]"},
        {"KindID_1=0\nMD5_1=A\nCount=1", "no section [VersionInfo]"},
        {"[Version]\nKindID_1=0\nMD5_1=A\nCount=1", "no section [VersionInfo]"},
        {"[VersionInfo]\nKindID_1=0\nMD5_1=A", "no Count"},
        {"[VersionInfo]\nKindID_1=0\nMD5_1=A\n[Other]\nCount=1", "no Count"},
        {"[VersionInfo]\nKindID_1=0\nMD5_1=A\nCount=0", "Count=0 is not a number of pairs"},
        {"[VersionInfo]\nKindID_1=0\nMD5_1=A\nCount=-1", "Count=-1 is not"},
        {"[VersionInfo]\nKindID_1=0\nMD5_1=A\nCount=1x", "Count=1x is not"},
        {"[VersionInfo]\nKindID_1=0\nMD5_1=A\nCount=99999999999", "is not a number of pairs"},
        {"[VersionInfo]\nKindID_1=0\nMD5_1=A\nCount=3", "from 1 to 2"},
        {"[VersionInfo]\nKindID_1=0\nMD5_1=A\n\n\nCount=2", "KindID_2 or MD5_2 is missing"},
        {"[VersionInfo]\nKindID_1=0\nMD5_2=A\nCount=1", "KindID_1 or MD5_1 is missing"},
        {"[VersionInfo]\nKindID_1= \nMD5_1=A\nCount=1", "KindID_1 is empty"},
        {"[VersionInfo]\nKindID_1=\"\"\nMD5_1=A\nCount=1", "KindID_1 is empty"},
        {"[VersionInfo]\nKindID_1=0\nMD5_1=A\nKindID_2=0\nMD5_2=B\nCount=2",
         "KindID_2 repeats the kind"},
    };
    for (const auto& c : kCases) {
        std::vector<CVersionPair> pairs;
        std::string error;
        EXPECT_FALSE(ReadVersionIndex(c.text, &pairs, &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n  gave: " << error;
        // Matters most where a first good pair was already stored before the fault, as with the
        // repeated kind.
        EXPECT_TRUE(pairs.empty());
    }
}

}  // namespace
