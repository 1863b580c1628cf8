/*
 * Builds a small valid PE image in memory, checks that it reads correctly, then damages it by one
 * field or cuts it short and expects a given result. Since the undamaged image succeeds, a failure
 * can be put down to the one change. The builder and the damage table share the offset constants
 * below, so a change of layout must keep them in step. A library from the test data covers an
 * image not assembled by hand.
 */
#include "framework/posix/pe_version_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/temp_tree.h"

namespace {

// Offsets of the fields the malformed cases change, in the image that BuildPe makes.
constexpr std::size_t kPeOffset = 0x80;
// The 4-byte signature and the 20-byte COFF header come first, which puts this at 0x98.
constexpr std::size_t kOptionalOffset = kPeOffset + 24;
// In a PE32+ header the data directories start at 112 and take 8 bytes each; the resource
// directory has index 2.
constexpr std::size_t kResourceDirectoryEntry = kOptionalOffset + 112 + 2 * 8;
// 240 is 112 plus 16 directories of 8 bytes, and must equal the optional header size that BuildPe
// writes.
constexpr std::size_t kSectionTable = kOptionalOffset + 240;
constexpr std::size_t kRsrcOffset = 0x200;
// Differs from the file offset 0x200, so a reader that confused addresses with offsets would fail.
constexpr std::uint32_t kRsrcRva = 0x1000;
// Inside the resource section: the root directory, its entry, the name and language
// directories, the data entry and the version block.
constexpr std::size_t kTypeEntry = 16;
constexpr std::size_t kNameDirectory = 24;
constexpr std::size_t kNameEntry = kNameDirectory + 16;
constexpr std::size_t kLanguageDirectory = kNameEntry + 8;
constexpr std::size_t kLanguageEntry = kLanguageDirectory + 16;
constexpr std::size_t kDataEntry = kLanguageEntry + 8;
// Comes to 88, so the 92-byte block ends at 180, well inside the section's 512 bytes.
constexpr std::size_t kVersionBlock = kDataEntry + 16;

void Put16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t value) {
    image[at] = value & 0xFF;
    image[at + 1] = value >> 8;
}

void Put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        image[at + i] = (value >> (8 * i)) & 0xFF;
    }
}

// A minimal PE32+ image with one .rsrc section holding a version resource whose file
// version words are 1, 0, 2 and 15.
std::vector<std::uint8_t> BuildPe() {
    std::vector<std::uint8_t> image(kRsrcOffset + 0x200, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, kPeOffset);
    std::memcpy(&image[kPeOffset], "PE\0\0", 4);
    Put16(image, kPeOffset + 4, 0x8664);
    Put16(image, kPeOffset + 6, 1);
    Put16(image, kPeOffset + 20, 240);
    Put16(image, kOptionalOffset, 0x20B);
    // The directory count, in the four bytes just before the directories.
    Put32(image, kOptionalOffset + 108, 16);
    Put32(image, kResourceDirectoryEntry, kRsrcRva);
    Put32(image, kResourceDirectoryEntry + 4, 0x200);
    std::memcpy(&image[kSectionTable], ".rsrc", 5);
    Put32(image, kSectionTable + 8, 0x200);
    Put32(image, kSectionTable + 12, kRsrcRva);
    Put32(image, kSectionTable + 16, 0x200);
    Put32(image, kSectionTable + 20, kRsrcOffset);

    const std::size_t r = kRsrcOffset;
    // Entries with an id are counted at 14; the count of named entries, at 12, stays zero.
    Put16(image, r + 14, 1);
    Put32(image, r + kTypeEntry, 16);
    // The high bit marks a subdirectory, and the rest is an offset from the start of the resource
    // directory. The data entry further down holds an image address instead.
    Put32(image, r + kTypeEntry + 4, 0x80000000u | kNameDirectory);
    Put16(image, r + kNameDirectory + 14, 1);
    Put32(image, r + kNameEntry, 1);
    Put32(image, r + kNameEntry + 4, 0x80000000u | kLanguageDirectory);
    Put16(image, r + kLanguageDirectory + 14, 1);
    Put32(image, r + kLanguageEntry, 0x409);
    Put32(image, r + kLanguageEntry + 4, kDataEntry);
    Put32(image, r + kDataEntry, kRsrcRva + kVersionBlock);
    // 92 is 40 bytes up to the value plus the 52 of VS_FIXEDFILEINFO. The 40 are 6 for three
    // header fields, 32 for the key with its terminator and 2 of padding.
    Put32(image, r + kDataEntry + 4, 92);

    const std::size_t v = r + kVersionBlock;
    Put16(image, v, 92);
    Put16(image, v + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    for (std::size_t i = 0; i < std::size(key); ++i) {
        Put16(image, v + 6 + 2 * i, key[i]);
    }
    Put32(image, v + 40, 0xFEEF04BD);
    // The file version is 8 bytes into the value: high word 1, low word 0, then 2 and 15 in the
    // next field.
    Put32(image, v + 48, 0x00010000);
    Put32(image, v + 52, 0x0002000F);
    return image;
}

DWORD Read(const std::vector<std::uint8_t>& image, VS_FIXEDFILEINFO* info) {
    CPeMemorySource source(image.data(), image.size());
    return ReadPeFixedFileInfo(source, info);
}

TEST(PeVersionReaderTest, ReadsTheFixedInfoOfAMinimalImage) {
    VS_FIXEDFILEINFO info{};
    ASSERT_EQ(Read(BuildPe(), &info), ERROR_SUCCESS);
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info.dwFileVersionLS, 0x0002000Fu);
}

TEST(PeVersionReaderTest, ReadsTheLibraryBuiltFromOurResourceScript) {
    const std::string bytes =
        testing_support::ReadFileBytes(testing_support::TestDataPath(L"versioned.dll"));
    VS_FIXEDFILEINFO info{};
    CPeMemorySource source(bytes.data(), bytes.size());
    ASSERT_EQ(ReadPeFixedFileInfo(source, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info.dwFileVersionLS, 0x0002000Fu);
}

TEST(PeVersionReaderTest, EveryTruncationFailsWithoutReadingPastTheEnd) {
    const std::vector<std::uint8_t> image = BuildPe();
    // The block ends at 512 + 88 + 92 = 692, so 691 is the longest cut tried; what follows in the
    // image is padding that the reader does not need.
    for (std::size_t length = 0; length < kRsrcOffset + kVersionBlock + 92; ++length) {
        // A copy of exactly `length` bytes, so that AddressSanitizer sees any over-read.
        std::vector<std::uint8_t> cut(image.begin(), image.begin() + length);
        VS_FIXEDFILEINFO info{};
        CPeMemorySource source(cut.data(), cut.size());
        EXPECT_NE(ReadPeFixedFileInfo(source, &info), ERROR_SUCCESS) << "length " << length;
    }
}

TEST(PeVersionReaderTest, MalformedTablesFail) {
    // Not all damage is fatal. An oversized resource directory is clipped to its section, and an
    // oversized section still maps addresses to the right offsets, so both succeed. A type entry
    // that points at the root makes the reader look for id 1 there, where the sole entry has id
    // 16, hence "not found" and not "bad format".
    const struct {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        DWORD error;
    } kCases[] = {
        {"no MZ", 0, 0x00005A4D ^ 0x0101, ERROR_BAD_FORMAT},
        {"PE header past the end", 0x3C, 0xFFFFFFF0u, ERROR_BAD_FORMAT},
        {"unknown optional header", kOptionalOffset, 0x30B, ERROR_BAD_FORMAT},
        {"no resource directory", kResourceDirectoryEntry, 0, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"resource directory in no section", kResourceDirectoryEntry, 0x9000, ERROR_BAD_FORMAT},
        {"oversized resource directory", kResourceDirectoryEntry + 4, 0xFFFFFFFFu, ERROR_SUCCESS},
        {"section larger than the file", kSectionTable + 16, 0xFFFFFFF0u, ERROR_SUCCESS},
        {"section data past the end", kSectionTable + 20, 0xFFFFFF00u, ERROR_BAD_FORMAT},
        {"empty root directory", kRsrcOffset + 14, 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"too many entries", kRsrcOffset + 14, 0xFFFF, ERROR_BAD_FORMAT},
        {"no version type", kRsrcOffset + kTypeEntry, 3, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"type entry is data", kRsrcOffset + kTypeEntry + 4, kNameDirectory, ERROR_BAD_FORMAT},
        {"type entry points at the root", kRsrcOffset + kTypeEntry + 4, 0x80000000u,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"name entry points back at the name directory", kRsrcOffset + kNameEntry + 4,
         0x80000000u | kNameDirectory, ERROR_BAD_FORMAT},
        {"language entry is a directory", kRsrcOffset + kLanguageEntry + 4,
         0x80000000u | kLanguageDirectory, ERROR_BAD_FORMAT},
        {"directory offset past the section", kRsrcOffset + kTypeEntry + 4,
         0x80000000u | 0x7FFFFFF0u, ERROR_BAD_FORMAT},
        {"data outside every section", kRsrcOffset + kDataEntry, 0x50000, ERROR_BAD_FORMAT},
        {"data longer than the section", kRsrcOffset + kDataEntry + 4, 0x10000, ERROR_BAD_FORMAT},
        {"block length shorter than the fixed info", kRsrcOffset + kVersionBlock, 60,
         ERROR_BAD_FORMAT},
        {"block length past the data", kRsrcOffset + kVersionBlock, 0xFFFF, ERROR_BAD_FORMAT},
        {"value shorter than the fixed info", kRsrcOffset + kVersionBlock + 2, 51,
         ERROR_BAD_FORMAT},
        {"wrong key", kRsrcOffset + kVersionBlock + 6, 'X', ERROR_BAD_FORMAT},
    };
    for (const auto& c : kCases) {
        std::vector<std::uint8_t> image = BuildPe();
        // These fields are 16 bits wide. A 32-bit write would also clear the field after it: a new
        // block length would zero the value length, and the case could then fail at a different
        // check from the one it names.
        if (c.at == kRsrcOffset + kVersionBlock || c.at == kRsrcOffset + kVersionBlock + 2 ||
            c.at == kRsrcOffset + kVersionBlock + 6 || c.at == kRsrcOffset + 14) {
            Put16(image, c.at, static_cast<std::uint16_t>(c.value));
        } else {
            Put32(image, c.at, c.value);
        }
        VS_FIXEDFILEINFO info{};
        EXPECT_EQ(Read(image, &info), c.error) << c.name;
    }
}

}  // namespace
