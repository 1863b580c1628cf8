#include "manifest/release_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "digest/md5.h"
#include "framework/code_page.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

// An empty manifest longer than the version file below.
const std::string kEmptyManifest = "{\"FileList\":[]}" + std::string(200, ' ');

// Notes the parts in the order they come, stopping after the version file when told.
class CRecordingHandler : public CReleaseFolderHandler {
  public:
    bool Listed(const std::map<std::string, std::wstring>& manifestFiles,
                const std::vector<std::wstring>& names) override {
        m_calls.push_back("listed");
        m_manifestFiles = manifestFiles;
        m_names = names;
        return true;
    }
    bool VersionFile(const std::string&, const std::vector<CVersionPair>& pairs) override {
        m_calls.push_back("version file of " + std::to_string(pairs.size()));
        return !m_bStopAtVersionFile;
    }
    bool Manifest(CFolderManifest& manifest) override {
        m_calls.push_back(manifest.pair.strKind + ":" + Utf8FromWide(manifest.strFileName) +
                          (manifest.bManifest ? " manifest" : " not a manifest") +
                          (manifest.bListedMD5 ? " listed" : ""));
        return true;
    }

    bool m_bStopAtVersionFile = false;
    std::vector<std::string> m_calls;
    std::map<std::string, std::wstring> m_manifestFiles;
    std::vector<std::wstring> m_names;
};

// A version file that lists a (whole), b (missing) and c (no manifest); d.json is not
// listed, and e.json is a folder.
struct ReleaseFolder {
    ReleaseFolder() {
        tree.WriteFile(L"a.json", kEmptyManifest);
        tree.WriteFile(L"c.json", "{");
        tree.WriteFile(L"d.json", kEmptyManifest);
        tree.MakeDir(L"e.json");
        tree.WriteFile(
            L"LuaGameVersion.ini",
            "[VersionInfo]\r\nKindID_1=a\r\nMD5_1=" + Utf8FromWide(GetBytesMD5(kEmptyManifest)) +
                "\r\nKindID_2=b\r\nMD5_2=x\r\nKindID_3=c\r\nMD5_3=y\r\nCount=3\r\n");
    }
    TempTree tree;
    const CManifestEncoding encoding{CCodePage()};
};

TEST(ReleaseReaderTest, HandsOnEachPartInOrderAndEveryListedManifestAsItIs) {
    ReleaseFolder folder;
    CRecordingHandler handler;
    const CReleaseFolderRead read =
        ReadReleaseFolder(folder.tree.Root(), folder.encoding, kMaxReleaseFileBytes, handler);
    EXPECT_EQ(read.m_outcome, CReleaseFolderRead::read) << DescribeReleaseFolderRead(read);
    EXPECT_EQ(handler.m_calls,
              (std::vector<std::string>{"listed", "version file of 3", "a:a.json manifest listed",
                                        "b: not a manifest", "c:c.json not a manifest"}));
    EXPECT_EQ(handler.m_manifestFiles, (std::map<std::string, std::wstring>{
                                           {"a", L"a.json"}, {"c", L"c.json"}, {"d", L"d.json"}}));
    for (const wchar_t* name : {L"LuaGameVersion.ini", L"d.json", L"e.json"}) {
        EXPECT_NE(std::find(handler.m_names.begin(), handler.m_names.end(), name),
                  handler.m_names.end())
            << Utf8FromWide(name);
    }

    // The strict reader stops at the missing manifest; the lister of names reads none.
    CRelease release;
    std::wstring error;
    EXPECT_FALSE(ReadRelease(folder.tree.Root(), folder.encoding, &release, &error));
    EXPECT_NE(error.find(L"lists b.json, which is missing"), std::wstring::npos)
        << Utf8FromWide(error);
    handler = CRecordingHandler();
    handler.m_bStopAtVersionFile = true;
    ReadReleaseFolder(folder.tree.Root(), folder.encoding, kMaxReleaseFileBytes, handler);
    EXPECT_EQ(handler.m_calls, (std::vector<std::string>{"listed", "version file of 3"}));
}

// The caller's limit holds for the version file and each manifest: the first file above it
// ends the reading, named with its length.
TEST(ReleaseReaderTest, AFileAboveTheCallersLimitEndsTheReading) {
    ReleaseFolder folder;
    for (const std::uint64_t limit : {std::uint64_t{10}, std::uint64_t{150}}) {
        CRecordingHandler handler;
        const CReleaseFolderRead read =
            ReadReleaseFolder(folder.tree.Root(), folder.encoding, limit, handler);
        ASSERT_EQ(read.m_outcome, CReleaseFolderRead::cannotRead) << limit;
        EXPECT_EQ(read.m_read.m_outcome, CBoundedRead::tooLarge);
        // 10 bytes keep the version file out, 150 the first manifest.
        EXPECT_EQ(read.m_strPath,
                  folder.tree.Path(limit == 10 ? L"LuaGameVersion.ini" : L"a.json"));
        EXPECT_EQ(handler.m_calls.size(), limit == 10 ? 1u : 2u);
    }
}

}  // namespace
