// The resources of Tarnvel.exe as the built program holds them.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "framework/path.h"
#include "res/resource.h"

namespace {

// Keeps the folder of GetExecutablePath up to and including its last backslash, so
// `C:\out\tests.exe` gives `C:\out\Tarnvel.exe`. The tests therefore need the program built into
// the folder of the test binary.
std::wstring ProgramPath() {
    std::wstring path = GetExecutablePath();
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"Tarnvel.exe";
}

// Tarnvel.exe loaded for its resources only, for the life of the object.
class ProgramResources {
  public:
    ProgramResources()
        : m_module(::LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
        // An ASSERT cannot be used in a constructor, as it returns a value from the function. The
        // failure has to be recorded here, because FindResourceExW takes a null module to mean the
        // running test program and would search that instead.
        EXPECT_NE(m_module, nullptr) << "cannot load " << ::GetLastError();
    }
    ~ProgramResources() { ::FreeLibrary(m_module); }
    // The object owns the module handle; a copy would free it a second time.
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

    // The bytes of a resource in Chinese (PRC), or empty.
    std::string Bytes(LPCWSTR type, LPCWSTR name) const {
        const WORD chinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
        HRSRC found = ::FindResourceExW(m_module, type, name, chinese);
        if (!found) {
            return {};
        }
        const HGLOBAL loaded = ::LoadResource(m_module, found);
        // The length is passed explicitly because resources are binary and may hold zero bytes.
        // The bytes are copied, so the string stays valid after the module is freed.
        return std::string(static_cast<const char*>(::LockResource(loaded)),
                           ::SizeofResource(m_module, found));
    }

  private:
    HMODULE m_module;
};

// Reads the icon group directory by hand: a 6-byte header with the image count at offset 4, then
// 14 bytes for each image, with width, height and bits per pixel at offsets 0, 1 and 6.
TEST(ResourcesTest, IconHas16To48PixelImagesAt4To24BitsPerPixel) {
    const ProgramResources resources;
    const std::string group = resources.Bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_APP_ICON));
    ASSERT_GE(group.size(), 6u);
    const auto word = [&](size_t offset) {
        // Little-endian, low byte first. The casts stop a char of 0x80 or more from being
        // sign-extended: bytes 18 00 (hex) give 24.
        return static_cast<unsigned>(static_cast<unsigned char>(group[offset]) |
                                     static_cast<unsigned char>(group[offset + 1]) << 8);
    };
    const unsigned count = word(4);
    // Guards the reads in the loop: nine images need exactly 6 + 14 * 9 = 132 bytes.
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::set<std::pair<unsigned, unsigned>> images;
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = 6 + 14 * i;
        const unsigned width = static_cast<unsigned char>(group[entry]);
        EXPECT_EQ(static_cast<unsigned char>(group[entry + 1]), width);
        images.insert({width, word(entry + 6)});
    }
    std::set<std::pair<unsigned, unsigned>> wanted;
    for (unsigned size : {16u, 32u, 48u}) {
        for (unsigned bits : {4u, 8u, 24u}) {
            wanted.insert({size, bits});
        }
    }
    // Comparing whole sets catches a missing image as well as an extra one, whatever their order
    // in the group.
    EXPECT_EQ(images, wanted);
}

// Bytes gives an empty string when the lookup in Chinese (PRC) fails, so a non-empty result shows
// that the resource was found.
TEST(ResourcesTest, DialogsStringsAndIconAreChinese) {
    const ProgramResources resources;
    EXPECT_FALSE(resources.Bytes(RT_DIALOG, MAKEINTRESOURCEW(IDD_MAIN_DIALOG)).empty());
    EXPECT_FALSE(resources.Bytes(RT_DIALOG, MAKEINTRESOURCEW(IDD_ABOUT_DIALOG)).empty());
    // Strings are kept in blocks of 16.
    EXPECT_FALSE(resources.Bytes(RT_STRING, MAKEINTRESOURCEW(IDS_ABOUT_ITEM / 16 + 1)).empty());
    EXPECT_FALSE(resources.Bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_APP_ICON)).empty());
}

TEST(ResourcesTest, ManifestAsksForVersion6OfTheCommonControls) {
    const ProgramResources resources;
    // Windows takes a program's own manifest from the resource with ID 1.
    const std::string manifest = resources.Bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    // A plain text match: the two attributes must stand in this order with a single space between
    // them.
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos)
        << manifest;
}

TEST(ResourcesTest, VersionBlockNamesTheProgramAndItsVersions) {
    const std::wstring path = ProgramPath();
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    // The pointers that VerQueryValueW gives below point into `block`, so it must stay alive and
    // unchanged until the last check.
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each value packs two 16-bit parts, high word first: 0x00010000 and 0x00000001 read as
    // 1.0.0.1. These numbers are stored apart from the version texts checked below, which read
    // 1.0.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    // Only the flag bits set in the mask are valid, so the others are cleared before comparing.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask,
              DWORD{VS_FF_PRIVATEBUILD | VS_FF_SPECIALBUILD});
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});

    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    // Four bytes are one pair of language and code page, so the block has a single translation.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 936);

    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"FileVersion", L"1.0.0.0"},      {L"ProductVersion", L"1.0.0.0"},
        {L"PrivateBuild", L"1.00"},        {L"SpecialBuild", L"1.00"},
        {L"InternalName", L"Tarnvel.exe"}, {L"OriginalFilename", L"Tarnvel.exe"},
    };
    for (const auto& [field, value] : texts) {
        // The key is the translation above in hexadecimal: language 0804, then code page 936 as
        // 03a8.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\080403a8\\") + field;
        wchar_t* text = nullptr;
        ASSERT_TRUE(
            ::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
            << field;
        EXPECT_STREQ(text, value) << field;
    }
}

}  // namespace
