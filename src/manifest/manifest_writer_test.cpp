#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "catalog/file_catalog.h"
#include "catalog/file_entry.h"
#include "digest/md5.h"
#include "framework/fault_injection.h"
#include "framework/file_exception.h"
#include "framework/file_identity.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/text.h"
#include "manifest/manifest_check.h"
#include "manifest/manifest_sink.h"
#include "manifest/save_names.h"
#include "manifest/save_options.h"
#include "manifest/save_recovery.h"
#include "manifest/save_report.h"
#include "testing/manifest_samples.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::kChessManifest;
using testing_support::kSampleVersionIndex;
using testing_support::ReadFileBytes;
using testing_support::TempTree;

// Name and content of every file in a folder.
using FolderContent = std::map<std::wstring, std::string>;

FolderContent ReadFolder(const std::wstring& folder) {
    FolderContent content;
    for (const auto& item : std::filesystem::directory_iterator(FsPath(folder))) {
#ifdef _WIN32
        const std::wstring name = item.path().filename().wstring();
#else
        const std::wstring name = WideFromUtf8(item.path().filename().string());
#endif
        content[name] = ReadFileBytes(folder + kPathSeparator + name);
    }
    return content;
}

void WriteBytes(const std::wstring& path, const std::string& content) {
    std::ofstream(FsPath(path), std::ios::binary) << content;
}

std::string Md5Text(const std::string& bytes) {
    return Utf8FromWide(GetBytesMD5(bytes));
}

// A folder tree "upd" whose files the tests add to a catalogue one by one, in the order
// they choose, and an output folder "out".
class ManifestWriterTest : public testing::Test {
  protected:
    ManifestWriterTest() {
        m_catalog.m_strRootName = L"upd";
        m_catalog.m_strRootFolder = m_tree.Path(L"upd");
        m_catalog.m_strUpdateURL = L"default";
        m_out = m_tree.MakeDir(L"out");
    }

    // Creates `relative` below upd with `content` and adds it to the catalogue.
    void Add(const std::wstring& relative, const std::string& content = "") {
        ASSERT_TRUE(m_catalog.AddFile(m_tree.WriteFile(L"upd/" + relative, content)));
    }

    // Adds an entry as a remembered measurement of `content`, so that no file need be made.
    void Remember(const std::wstring& relative, const std::string& content) {
        const std::wstring path = m_tree.Path(L"upd/" + relative);
        auto entry = std::make_unique<CFileEntry>(path);
        entry->m_strRootName = L"upd";
        entry->LoadRemembered(GetBytesMD5(content), content.size(), FILETIME{}, nullptr,
                              m_catalog.m_strRootFolder);
        ASSERT_TRUE(m_catalog.AddMeasured(path, std::move(entry)));
    }

    // The five entries of the reference example, in its order.
    void AddExample() {
        Add(L"setup.ini");
        Add(L"app/games/chess/main.lua", "abc");
        Add(L"app/games/chess/empty.dat");
        Add(L"readme.txt", "abc");
        Add(L"app/games/cards/rules.txt");
    }

    bool Save(CSaveReport* report = nullptr) { return m_catalog.SaveManifests(m_out, report); }

    TempTree m_tree;
    CFileCatalog m_catalog;
    std::wstring m_out;
};

const char kCardsJson[] =
    "{\"FileList\":[\r\n"
    "\t{\r\n"
    "\t\t\t\"FileName\":\"rules.txt\",\r\n"
    "\t\t\t\"FileMD5\":\"D41D8CD98F00B204E9800998ECF8427E\",\r\n"
    "\t\t\t\"Length\":0,\r\n"
    "\t\t\t\"LocalPath\":\"app/games/cards/\",\r\n"
    "\t\t\t\"URL\":\"default/upd/app/games/cards/rules.txt\"\r\n"
    "\t}\r\n"
    "]}";

const char kGeneralJson[] =
    "{\"FileList\":[\r\n"
    "\t{\r\n"
    "\t\t\t\"FileName\":\"setup.ini\",\r\n"
    "\t\t\t\"FileMD5\":\"D41D8CD98F00B204E9800998ECF8427E\",\r\n"
    "\t\t\t\"Length\":0,\r\n"
    "\t\t\t\"LocalPath\":\"\",\r\n"
    "\t\t\t\"URL\":\"default/upd/setup.ini\"\r\n"
    "\t}\r\n"
    ",\t{\r\n"
    "\t\t\t\"FileName\":\"readme.txt\",\r\n"
    "\t\t\t\"FileMD5\":\"900150983CD24FB0D6963F7D28E17F72\",\r\n"
    "\t\t\t\"Length\":3,\r\n"
    "\t\t\t\"LocalPath\":\"\",\r\n"
    "\t\t\t\"URL\":\"default/upd/readme.txt\"\r\n"
    "\t}\r\n"
    "]}";

TEST_F(ManifestWriterTest, ReferenceExampleGivesItsFourFilesByteForByte) {
    AddExample();
    CSaveReport report;
    ASSERT_TRUE(Save(&report));
    EXPECT_TRUE(report.m_bSaved);
    EXPECT_TRUE(report.m_failures.empty());
    EXPECT_EQ(report.m_writtenFiles, (std::vector<std::wstring>{L"chess.json", L"cards.json",
                                                                L"0.json", L"LuaGameVersion.ini"}));
    const FolderContent expected = {{L"chess.json", kChessManifest},
                                    {L"cards.json", kCardsJson},
                                    {L"0.json", kGeneralJson},
                                    {L"LuaGameVersion.ini", kSampleVersionIndex}};
    const FolderContent written = ReadFolder(m_out);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.at(L"chess.json").size(), 392u);
    EXPECT_EQ(written.at(L"cards.json").size(), 205u);
    EXPECT_EQ(written.at(L"0.json").size(), 332u);
    EXPECT_EQ(written.at(L"LuaGameVersion.ini").size(), 186u);
    EXPECT_EQ(Md5Text(kChessManifest), "32C69FCD454D713DCD0B3521E913ED2C");
    // Every entry keeps the URL of its element.
    EXPECT_EQ(m_catalog.Entries().back()->m_strURL, L"default/upd/app/games/cards/rules.txt");
}

TEST_F(ManifestWriterTest, SavingTwiceGivesIdenticalFiles) {
    AddExample();
    ASSERT_TRUE(Save());
    const FolderContent first = ReadFolder(m_out);
    ASSERT_TRUE(Save());
    EXPECT_EQ(ReadFolder(m_out), first);
}

TEST_F(ManifestWriterTest, EmptyCatalogueGivesTheEmptyManifestAndOnePair) {
    ASSERT_TRUE(Save());
    const FolderContent expected = {{L"0.json", "{\"FileList\":[\r\n]}"},
                                    {L"LuaGameVersion.ini",
                                     "[VersionInfo]\r\n"
                                     "KindID_1=0\r\n"
                                     "MD5_1=296AFAFECB16430A8676991282841B00\r\n"
                                     "Count=1"}};
    const FolderContent written = ReadFolder(m_out);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.at(L"0.json").size(), 17u);
    EXPECT_EQ(written.at(L"LuaGameVersion.ini").size(), 74u);
}

TEST_F(ManifestWriterTest, CatalogueOfOneKindStillListsTheEmptyGeneralManifest) {
    Add(L"app/games/chess/main.lua", "abc");
    ASSERT_TRUE(Save());
    const FolderContent written = ReadFolder(m_out);
    EXPECT_EQ(written.at(L"0.json"), "{\"FileList\":[\r\n]}");
    EXPECT_EQ(written.at(L"LuaGameVersion.ini"),
              "[VersionInfo]\r\nKindID_1=chess\r\nMD5_1=" + Md5Text(written.at(L"chess.json")) +
                  "\r\nKindID_2=0\r\nMD5_2=296AFAFECB16430A8676991282841B00\r\nCount=2");
}

TEST_F(ManifestWriterTest, RunsOfOneKindApartGoIntoOneManifestWithOnePair) {
    Add(L"app/games/chess/a.lua", "a");
    Add(L"app/games/cards/b.lua", "b");
    Add(L"readme.txt", "r");
    m_catalog.m_strRootFolder = m_tree.Path(L"upd2");
    ASSERT_TRUE(m_catalog.AddFile(m_tree.WriteFile(L"upd2/app/games/chess/c.lua", "c")));
    ASSERT_TRUE(Save());
    const FolderContent written = ReadFolder(m_out);
    const auto chess = nlohmann::json::parse(written.at(L"chess.json"));
    ASSERT_EQ(chess["FileList"].size(), 2u);
    EXPECT_EQ(chess["FileList"][0]["FileName"], "a.lua");
    EXPECT_EQ(chess["FileList"][1]["FileName"], "c.lua");
    EXPECT_EQ(nlohmann::json::parse(written.at(L"0.json"))["FileList"].size(), 1u);
    EXPECT_EQ(written.at(L"LuaGameVersion.ini"),
              "[VersionInfo]\r\nKindID_1=chess\r\nMD5_1=" + Md5Text(written.at(L"chess.json")) +
                  "\r\nKindID_2=cards\r\nMD5_2=" + Md5Text(written.at(L"cards.json")) +
                  "\r\nKindID_3=0\r\nMD5_3=" + Md5Text(written.at(L"0.json")) + "\r\nCount=3");
}

TEST_F(ManifestWriterTest, KindZeroIsRefusedAndItsEntriesGoNowhere) {
    AddExample();
    ASSERT_TRUE(Save());
    const FolderContent before = ReadFolder(m_out);
    Add(L"app/games/0/zero.lua", "z");
    Add(L"app/games/0/one.lua", "o");
    CSaveReport report;
    EXPECT_FALSE(Save(&report));
    EXPECT_TRUE(report.m_bSaved);
    ASSERT_EQ(report.m_failures.size(), 1u);
    const CSaveReport::Failure& failure = report.m_failures[0];
    EXPECT_EQ(failure.strFileName, L"0.json");
    EXPECT_EQ(failure.reason, CSaveReport::kindNameTaken);
    EXPECT_EQ(failure.strOtherFileName, L"0.json");
    EXPECT_EQ(failure.nEntries, 2u);
    // 0.json keeps the entries without a kind, and only those; nothing else changes.
    EXPECT_EQ(ReadFolder(m_out), before);
}

// A kind that the code page lacks, or carries only as another, similar name (by best fit on
// Windows: "Ā" as "A"; as "?" elsewhere), or that the version file cannot carry exactly,
// would get a pair that names no file or another one, here one that exists: refused.
TEST_F(ManifestWriterTest, KindTheCodePageCannotCarryIsRefused) {
    ASSERT_TRUE(CCodePage::FromName(L"CP1252", &m_catalog.m_codePage));
    const std::wstring refused[] = {L"象棋", L" chess", L"\u0100rena", L"\u0141odz", L"\uFF21rena"};
    for (const std::wstring& kind : refused) {
        Add(L"app/games/" + kind + L"/main.lua", "abc");
    }
    Add(L"app/games/Arena/rules.txt");
    Add(L"readme.txt", "abc");
    CSaveReport report;
    EXPECT_FALSE(Save(&report));
    EXPECT_TRUE(report.m_bSaved);
    ASSERT_EQ(report.m_failures.size(), std::size(refused));
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(report.m_failures[i].strFileName, refused[i] + L".json");
        EXPECT_EQ(report.m_failures[i].reason, CSaveReport::kindNotRepresentable);
        EXPECT_EQ(report.m_failures[i].strCodePage, L"CP1252");
        EXPECT_EQ(report.m_failures[i].nEntries, 1u);
    }
    const FolderContent written = ReadFolder(m_out);
    EXPECT_EQ(written.size(), 3u);
    ASSERT_EQ(written.count(L"Arena.json"), 1u);
    EXPECT_EQ(nlohmann::json::parse(written.at(L"Arena.json"))["FileList"].size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(written.at(L"0.json"))["FileList"].size(), 1u);
    EXPECT_EQ(written.at(L"LuaGameVersion.ini"),
              "[VersionInfo]\r\nKindID_1=Arena\r\nMD5_1=" + Md5Text(written.at(L"Arena.json")) +
                  "\r\nKindID_2=0\r\nMD5_2=" + Md5Text(written.at(L"0.json")) + "\r\nCount=2");
}

// Kinds that NTFS takes for one file name, by its upper-casing and not only ASCII's, are
// one file on Windows: the second is refused, naming the first. Elsewhere they are two.
TEST_F(ManifestWriterTest, KindsDifferingInCaseShareAFileOnlyOnWindows) {
    const struct {
        std::wstring first;
        std::wstring second;
    } kCases[] = {
        {L"Chess", L"chess"},
        {L"\u00C4pfel", L"\u00E4pfel"},
        {L"\u0428\u0430\u0445", L"\u0448\u0410\u0425"},
    };
    int number = 0;
    for (const auto& c : kCases) {
        // Each kind in a tree of its own, so that no file system folds the two folders.
        const std::wstring base = L"case" + std::to_wstring(++number) + L"/";
        CFileCatalog catalog;
        ASSERT_TRUE(CCodePage::FromName(L"UTF-8", &catalog.m_codePage));
        catalog.m_strUpdateURL = L"default";
        catalog.m_strRootName = L"upd";
        for (const std::wstring& side : std::vector<std::wstring>{L"one", L"two"}) {
            const std::wstring& kind = side == L"one" ? c.first : c.second;
            catalog.m_strRootFolder = m_tree.Path(base + side + L"/upd");
            ASSERT_TRUE(catalog.AddFile(
                m_tree.WriteFile(base + side + L"/upd/app/games/" + kind + L"/a.lua", "a")));
        }
        const std::wstring out = m_tree.MakeDir(base + L"out");
        CSaveReport report;
        const bool saved = catalog.SaveManifests(out, &report);
        EXPECT_TRUE(report.m_bSaved);
        const FolderContent written = ReadFolder(out);
        const std::string version = written.at(L"LuaGameVersion.ini");
        EXPECT_NE(version.find("KindID_1=" + Utf8FromWide(c.first) + "\r\n"), std::string::npos)
            << version;
#ifdef _WIN32
        EXPECT_FALSE(saved);
        ASSERT_EQ(report.m_failures.size(), 1u);
        EXPECT_EQ(report.m_failures[0].strFileName, c.second + L".json");
        EXPECT_EQ(report.m_failures[0].reason, CSaveReport::kindNameTaken);
        EXPECT_EQ(report.m_failures[0].strOtherFileName, c.first + L".json");
        EXPECT_EQ(report.m_failures[0].nEntries, 1u);
        EXPECT_EQ(written.size(), 3u);
        EXPECT_EQ(version.find("KindID_2=0\r\n"), version.find("KindID_2=")) << version;
#else
        EXPECT_TRUE(saved);
        EXPECT_EQ(written.size(), 4u);
        EXPECT_NE(version.find("KindID_2=" + Utf8FromWide(c.second) + "\r\n"), std::string::npos)
            << version;
#endif
    }
}

// Without bLossy, a name, folder or URL that the code page cannot carry refuses the whole
// save and leaves the previous release byte for byte; with it, the texts are written with
// replacements and listed.
TEST_F(ManifestWriterTest, NamesTheCodePageLacksRefuseTheSaveUnlessLossy) {
    Add(L"plain.txt", "y");
    ASSERT_TRUE(Save());
    const FolderContent previous = ReadFolder(m_out);
    ASSERT_TRUE(CCodePage::FromName(L"CP1252", &m_catalog.m_codePage));
    const struct {
        const wchar_t* file;
        const wchar_t* url;
        std::size_t replaced;
        bool urlReplaced;
    } cases[] = {
        {L"中.txt", L"default", 1, false},
        {L"res/中文/a.txt", L"default", 1, false},
        {L"ok.txt", L"http://例.cn", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8FromWide(c.file) + " " + Utf8FromWide(c.url));
        Add(c.file, "x");
        m_catalog.m_strUpdateURL = c.url;
        CSaveReport report;
        EXPECT_FALSE(Save(&report));
        EXPECT_EQ(report.m_refusal, CSaveReport::notRepresentable);
        EXPECT_EQ(report.m_replacedTexts.size(), c.replaced);
        EXPECT_EQ(report.m_bUrlPrefixReplaced, c.urlReplaced);
        EXPECT_FALSE(report.m_bSaved);
        EXPECT_EQ(ReadFolder(m_out), previous);
        const std::wstring message = report.GetChineseMessage();
        EXPECT_NE(message.find(c.replaced ? m_tree.Path(L"upd/" + std::wstring(c.file))
                                          : std::wstring(c.url)),
                  std::wstring::npos)
            << Utf8FromWide(message);

        CSaveOptions lossy;
        lossy.bLossy = true;
        EXPECT_TRUE(m_catalog.SaveManifests(m_out, &report, lossy));
        EXPECT_EQ(report.m_refusal, CSaveReport::notRefused);
        EXPECT_NE(ReadFolder(m_out).at(L"0.json").find("?"), std::string::npos);
        m_catalog.RemoveAll();
        Add(L"plain.txt", "y");
        m_catalog.m_strUpdateURL = L"default";
        ASSERT_TRUE(CCodePage::FromName(L"UTF-8", &m_catalog.m_codePage));
        ASSERT_TRUE(Save());
        ASSERT_TRUE(CCodePage::FromName(L"CP1252", &m_catalog.m_codePage));
    }
}

TEST_F(ManifestWriterTest, NamesTheCodePageLacksAreWrittenWithReplacementsAndListedWhenLossy) {
    ASSERT_TRUE(CCodePage::FromName(L"CP1252", &m_catalog.m_codePage));
    Add(L"中.txt", "x");
    Add(L"plain.txt", "y");
    CSaveReport report;
    CSaveOptions lossy;
    lossy.bLossy = true;
    ASSERT_TRUE(m_catalog.SaveManifests(m_out, &report, lossy));
    ASSERT_EQ(report.m_replacedTexts.size(), 1u);
    EXPECT_EQ(report.m_replacedTexts[0], m_tree.Path(L"upd/中.txt"));
    EXPECT_NE(ReadFolder(m_out).at(L"0.json").find("\"FileName\":\"?.txt\""), std::string::npos);
}

// With bRemoveUnlisted, the folder holds exactly the new release: a manifest that the
// previous version file listed and the new one does not goes, in the same commit; a file
// that it did not list stays. Without it (the window), nothing is removed.
TEST_F(ManifestWriterTest, ManifestsThePreviousReleaseListedAndTheNewOneDoesNotAreRemoved) {
    for (const bool remove : {true, false}) {
        SCOPED_TRACE(remove);
        m_catalog.RemoveAll();
        Add(L"app/games/poker/p.lua", "p");
        Add(L"app/games/chess/c.lua", "c");
        Add(L"readme.txt", "r");
        ASSERT_TRUE(Save());
        WriteBytes(m_out + kPathSeparator + L"extra.json", "{\"FileList\":[\r\n]}");
        WriteBytes(m_out + kPathSeparator + L"notes.txt", "mine");
        m_catalog.RemoveAll();
        Add(L"app/games/chess/c.lua", "c");
        Add(L"readme.txt", "r");
        CSaveOptions options;
        options.bRemoveUnlisted = remove;
        CSaveReport report;
        ASSERT_TRUE(m_catalog.SaveManifests(m_out, &report, options));
        std::set<std::wstring> names;
        for (const auto& [name, content] : ReadFolder(m_out)) {
            names.insert(name);
        }
        std::set<std::wstring> expected = {L"0.json", L"LuaGameVersion.ini", L"chess.json",
                                           L"extra.json", L"notes.txt"};
        if (!remove) {
            expected.insert(L"poker.json");
        }
        EXPECT_EQ(names, expected);
        EXPECT_EQ(report.m_removedFiles,
                  remove ? std::vector<std::wstring>{L"poker.json"} : std::vector<std::wstring>{});
        EXPECT_EQ(report.m_writtenFiles, std::vector<std::wstring>{L"LuaGameVersion.ini"});
        CCheckReport check;
        CheckManifests(m_catalog, m_out, true, &check);
        EXPECT_TRUE(check.m_strError.empty());
        // extra.json is unlisted either way; poker.json too when it stays.
        EXPECT_EQ(check.m_findings.size(), remove ? 1u : 2u);
        std::filesystem::remove_all(FsPath(m_out));
        std::filesystem::create_directories(FsPath(m_out));
    }
}

// A save whose bytes are those in the folder already replaces nothing: same identity and
// time. One changed file replaces its manifest and the version file only.
TEST_F(ManifestWriterTest, UnchangedFilesAreLeftUntouched) {
    Add(L"app/games/chess/c.lua", "c");
    Add(L"app/games/cards/d.txt", "d");
    Add(L"readme.txt", "r");
    ASSERT_TRUE(Save());
    const auto stamps = [&] {
        std::map<std::wstring, std::pair<CFileIdentity, std::filesystem::file_time_type>> result;
        for (const auto& [name, content] : ReadFolder(m_out)) {
            const std::wstring path = m_out + kPathSeparator + name;
            CFileIdentity identity;
            EXPECT_TRUE(GetFileIdentity(path, &identity));
            result[name] = {identity, std::filesystem::last_write_time(FsPath(path))};
        }
        return result;
    };
    const auto before = stamps();
    const FolderContent bytes = ReadFolder(m_out);
    CSaveReport report;
    for (const unsigned threads : {1u, 4u}) {
        CSaveOptions options;
        options.nThreads = threads;
        options.bRemoveUnlisted = true;
        ASSERT_TRUE(m_catalog.SaveManifests(m_out, &report, options));
        EXPECT_TRUE(report.m_writtenFiles.empty());
        EXPECT_EQ(report.m_unchangedFiles,
                  (std::vector<std::wstring>{L"chess.json", L"cards.json", L"0.json",
                                             L"LuaGameVersion.ini"}));
        EXPECT_EQ(stamps(), before);
        EXPECT_EQ(ReadFolder(m_out), bytes);
    }

    Add(L"app/games/cards/d.txt", "changed");
    ASSERT_TRUE(Save(&report));
    EXPECT_EQ(report.m_writtenFiles,
              (std::vector<std::wstring>{L"cards.json", L"LuaGameVersion.ini"}));
    const auto after = stamps();
    EXPECT_EQ(after.at(L"chess.json"), before.at(L"chess.json"));
    EXPECT_EQ(after.at(L"0.json"), before.at(L"0.json"));
    EXPECT_NE(after.at(L"cards.json").first, before.at(L"cards.json").first);
    EXPECT_NE(after.at(L"LuaGameVersion.ini").first, before.at(L"LuaGameVersion.ini").first);
}

// An empty catalogue never replaces a release that lists files unless bAllowEmpty says so;
// over a release without files, or none, it is written as always.
TEST_F(ManifestWriterTest, EmptyCatalogueOverAReleaseWithFilesIsRefusedUnlessAllowed) {
    CSaveReport report;
    ASSERT_TRUE(Save(&report));
    ASSERT_TRUE(Save(&report));
    Add(L"readme.txt", "r");
    ASSERT_TRUE(Save());
    const FolderContent previous = ReadFolder(m_out);
    m_catalog.RemoveAll();
    EXPECT_FALSE(Save(&report));
    EXPECT_EQ(report.m_refusal, CSaveReport::emptyRelease);
    EXPECT_EQ(ReadFolder(m_out), previous);
    // A version file that cannot be read proves nothing empty either.
    WriteBytes(m_out + kPathSeparator + L"0.json", "not a manifest");
    EXPECT_FALSE(Save(&report));
    EXPECT_EQ(report.m_refusal, CSaveReport::emptyRelease);

    CSaveOptions allow;
    allow.bAllowEmpty = true;
    ASSERT_TRUE(m_catalog.SaveManifests(m_out, &report, allow));
    EXPECT_EQ(ReadFolder(m_out).at(L"0.json"), "{\"FileList\":[\r\n]}");
}

// Two entries of one folder and name below their roots would give two elements of one
// URL: the save is refused, each path named once; every other entry does not count.
TEST_F(ManifestWriterTest, TwoEntriesOfOnePathRefuseTheSave) {
    Add(L"readme.txt", "r");
    ASSERT_TRUE(Save());
    const FolderContent previous = ReadFolder(m_out);
    for (const std::wstring root : {L"A", L"B", L"C"}) {
        m_catalog.m_strRootFolder = m_tree.Path(root);
        const std::string content = Utf8FromWide(root);
        for (const std::wstring& file : {std::wstring(L"a.txt"), L"app/games/g/" + root + L".lua",
                                         std::wstring(L"app/games/g/x.lua")}) {
            ASSERT_TRUE(m_catalog.AddFile(m_tree.WriteFile(root + L"/" + file, content)));
        }
    }
    CSaveReport report;
    EXPECT_FALSE(Save(&report));
    EXPECT_EQ(report.m_refusal, CSaveReport::samePath);
    EXPECT_EQ(report.m_sharedPaths, (std::vector<std::wstring>{L"a.txt", L"app/games/g/x.lua"}));
    EXPECT_EQ(ReadFolder(m_out), previous);
    CCheckReport check;
    CheckManifests(m_catalog, m_out, false, &check);
    const auto shared = std::find_if(
        check.m_findings.begin(), check.m_findings.end(),
        [](const CCheckFinding& finding) { return finding.m_strKind == "shared_path"; });
    ASSERT_NE(shared, check.m_findings.end());
    EXPECT_EQ(shared->m_strPath, L"a.txt");
    EXPECT_EQ(shared->m_strText,
              L"a.txt: two added folders hold this path, and a client can fetch only one of them");
}

// Manifests composed on several threads at once give the files and the report of manifests
// composed one after the other, a manifest of the most elements composed in memory among
// them, whose elements the threads share. A manifest that cannot be created ends the save
// at it alike: the report lists the replacements of the manifests before it only.
TEST_F(ManifestWriterTest, ComposingOnThreadsGivesTheSameFilesAndReport) {
    ASSERT_TRUE(CCodePage::FromName(L"CP1252", &m_catalog.m_codePage));
    for (int kind = 0; kind < 7; ++kind) {
        const std::wstring folder = L"app/games/k" + std::to_wstring(kind) + L"/";
        Add(folder + L"中" + std::to_wstring(kind) + L".lua", "x");
        Add(folder + L"plain.txt", std::string(kind, 'y'));
    }
    Add(L"app/games/0/refused.txt");
    Add(L"中.txt");
    // After k3: the save that fails at k3 never reaches it. Every 1000th name is replaced.
    std::size_t replacedInMany = 0;
    for (std::size_t i = 0; i < kStreamedManifestElements; ++i) {
        const bool replaced = i % 1000 == 0;
        replacedInMany += replaced ? 1 : 0;
        Remember(L"app/games/many/" + std::wstring(replaced ? L"中" : L"f") + std::to_wstring(i),
                 std::to_string(i));
    }
    // With `failK3`, k3.json cannot be created; with `failK1` too, k1.json cannot be closed
    // either, which the save, ended by k3, never learns of on one thread.
    const auto save = [&](unsigned threads, const std::wstring& name, bool failK3, bool failK1) {
        if (failK3) {
            SetFaultHook([failK1](FileOperation operation, const std::wstring& path) -> DWORD {
                const bool k3 =
                    operation == FileOperation::Open && path.find(L"k3.json") != path.npos;
                const bool k1 = failK1 && operation == FileOperation::Close &&
                                path.find(L"k1.json") != path.npos;
                return k3 || k1 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
            });
        }
        CSaveOptions options;
        options.nThreads = threads;
        options.bLossy = true;
        CSaveReport report;
        m_catalog.SaveManifests(m_tree.MakeDir(name), &report, options);
        SetFaultHook({});
        std::vector<std::wstring> failures;
        for (const CSaveReport::Failure& failure : report.m_failures) {
            failures.push_back(failure.GetEnglishText());
        }
        return std::make_tuple(ReadFolder(m_tree.Path(name)), failures, report.m_replacedTexts);
    };
    for (const auto& [failK3, failK1] : {std::pair{false, false}, {true, false}, {true, true}}) {
        const std::wstring suffix = failK3 ? (failK1 ? L"-failing-twice" : L"-failing") : L"";
        const auto alone = save(1, L"alone" + suffix, failK3, failK1);
        EXPECT_EQ(std::get<1>(alone).size(), failK3 ? 2u : 1u);
        EXPECT_EQ(std::get<2>(alone).size(), failK3 ? 3u : 8u + replacedInMany);
        if (!failK3) {
            // Every element whole and in order, and its replacements listed in that order.
            const auto many = nlohmann::json::parse(std::get<0>(alone).at(L"many.json"));
            ASSERT_EQ(many["FileList"].size(), kStreamedManifestElements);
            for (std::size_t i = 0; i < kStreamedManifestElements; ++i) {
                ASSERT_EQ(many["FileList"][i]["FileMD5"], Md5Text(std::to_string(i))) << i;
            }
            std::vector<std::wstring> replaced, expected;
            for (const std::wstring& path : std::get<2>(alone)) {
                if (path.rfind(m_tree.Path(L"upd/app/games/many"), 0) == 0) {
                    replaced.push_back(path);
                }
            }
            for (std::size_t k = 0; k < replacedInMany; ++k) {
                expected.push_back(
                    m_tree.Path(L"upd/app/games/many/中" + std::to_wstring(k * 1000)));
            }
            EXPECT_EQ(replaced, expected);
        }
        for (const unsigned threads : {2u, 4u, 8u}) {
            EXPECT_EQ(save(threads, L"threads" + std::to_wstring(threads) + suffix, failK3, failK1),
                      alone)
                << threads << " " << failK3 << failK1;
        }
    }
}

TEST_F(ManifestWriterTest, ManifestTooLargeToHoldIsWrittenAsItIsComposed) {
    // A manifest written in many pieces as it is composed, beside a small one composed whole;
    // the entries are remembered measurements, so that no file need be made.
    constexpr int kFiles = static_cast<int>(kStreamedManifestElements) + 2000;
    for (int i = 0; i < kFiles; ++i) {
        Remember(L"app/games/big/f" + std::to_wstring(i) + L".txt", std::to_string(i));
    }
    Remember(L"app/games/small/one.txt", "1");

    std::vector<FolderContent> saved;
    for (const unsigned threads : {1u, 4u}) {
        CSaveOptions options;
        options.nThreads = threads;
        const std::wstring out = m_tree.MakeDir(L"out" + std::to_wstring(threads));
        ASSERT_TRUE(m_catalog.SaveManifests(out, nullptr, options));
        saved.push_back(ReadFolder(out));
        CCheckReport check;
        CheckManifests(m_catalog, out, true, &check);
        EXPECT_EQ(check.m_strError, L"");
        EXPECT_TRUE(check.m_findings.empty()) << Utf8FromWide(check.m_findings.front().m_strText);
    }
    EXPECT_EQ(saved[0], saved[1]);
    const std::string& big = saved[0].at(L"big.json");
    const auto json = nlohmann::json::parse(big);
    ASSERT_EQ(json["FileList"].size(), std::size_t{kFiles});
    for (int i = 0; i < kFiles; ++i) {
        const auto& element = json["FileList"][i];
        const std::string name = "f" + std::to_string(i) + ".txt";
        ASSERT_EQ(element["FileName"], name);
        ASSERT_EQ(element["FileMD5"], Md5Text(std::to_string(i)));
        ASSERT_EQ(element["URL"], "default/upd/app/games/big/" + name);
    }
    const std::string& index = saved[0].at(L"LuaGameVersion.ini");
    EXPECT_NE(index.find("KindID_1=big\r\nMD5_1=" + Md5Text(big) + "\r\n"), std::string::npos)
        << index;
    EXPECT_NE(index.find("KindID_2=small\r\nMD5_2=" + Md5Text(saved[0].at(L"small.json"))),
              std::string::npos)
        << index;
}

TEST_F(ManifestWriterTest, ChineseNamesComeOutInTheChosenCodePage) {
    ASSERT_TRUE(CCodePage::FromName(L"GBK", &m_catalog.m_codePage));
    Add(L"app/games/象棋/中文.lua", "abc");
    ASSERT_TRUE(Save());
    const FolderContent written = ReadFolder(m_out);
    EXPECT_NE(written.at(L"象棋.json").find("\"FileName\":\"\xD6\xD0\xCE\xC4.lua\""),
              std::string::npos);
    EXPECT_NE(written.at(L"LuaGameVersion.ini").find("KindID_1=\xCF\xF3\xC6\xE5\r\n"),
              std::string::npos);
}

TEST_F(ManifestWriterTest, FileOf3000000000BytesHasItsFullLength) {
    const std::wstring path = m_tree.Path(L"upd/big.bin");
    std::filesystem::create_directories(FsPath(m_tree.Path(L"upd")));
    testing_support::MakeSparseFile(path, 3000000000ull);
    // Fail the digest's open, so that the test need not read 3 GB of zeros.
    bool first = true;
    SetFaultHook([&](FileOperation operation, const std::wstring&) -> DWORD {
        const bool fail = operation == FileOperation::Open && first;
        first = first && operation != FileOperation::Open;
        return fail ? ERROR_SHARING_VIOLATION : 0;
    });
    const bool added = m_catalog.AddFile(path);
    SetFaultHook({});
    ASSERT_TRUE(added);
    ASSERT_TRUE(Save());
    const auto json = nlohmann::json::parse(ReadFolder(m_out).at(L"0.json"));
    EXPECT_EQ(json["FileList"][0]["Length"].get<std::uint64_t>(), 3000000000ull);
    EXPECT_EQ(json["FileList"][0]["FileMD5"], "");
}

TEST_F(ManifestWriterTest, LongNamesFoldersAndUrlAreWrittenWhole) {
    // One path component holds at most 255 characters: the name has the most, the folder
    // chain and the URL are longer than 2,000.
    const std::wstring name = std::wstring(251, L'n') + L".lua";
    std::wstring folder = L"app/games/chess/";
    for (int i = 0; i < 9; ++i) {
        folder += std::wstring(240, static_cast<wchar_t>(L'a' + i)) + L"/";
    }
    m_catalog.m_strUpdateURL = L"http://host/" + std::wstring(3000, L'u');
    Add(folder + name, "abc");
    ASSERT_TRUE(Save());
    const auto json = nlohmann::json::parse(ReadFolder(m_out).at(L"chess.json"));
    const auto& element = json["FileList"][0];
    EXPECT_EQ(element["FileName"], Utf8FromWide(name));
    EXPECT_EQ(element["LocalPath"], Utf8FromWide(folder));
    EXPECT_EQ(element["URL"], Utf8FromWide(m_catalog.m_strUpdateURL + L"/upd/" + folder + name));
    EXPECT_EQ(element["FileMD5"], "900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(ManifestWriterTest, QuotesBackslashesAndLineBreaksParseBack) {
    m_catalog.m_strUpdateURL = L"http://h/\"x\"\\y\nz";
#ifdef _WIN32
    // Windows names hold none of these characters; the URL does.
    const std::wstring relative = L"a b/c.txt";
#else
    const std::wstring relative = L"q\"\\\n/a\"b\\c\nd\t.txt";
#endif
    Add(relative, "abc");
    ASSERT_TRUE(Save());
    const auto json = nlohmann::json::parse(ReadFolder(m_out).at(L"0.json"));
    const auto& element = json["FileList"][0];
    const size_t slash = relative.rfind(L'/');
    EXPECT_EQ(element["FileName"], Utf8FromWide(relative.substr(slash + 1)));
    EXPECT_EQ(element["LocalPath"], Utf8FromWide(relative.substr(0, slash + 1)));
    EXPECT_EQ(element["URL"], Utf8FromWide(m_catalog.m_strUpdateURL + L"/upd/" + relative));
}

TEST_F(ManifestWriterTest, UnwritableDestinationIsReportedAndNothingIsWritten) {
    AddExample();
    const std::wstring notAFolder = m_tree.WriteFile(L"plain-file", "x");
    CSaveReport report;
    EXPECT_FALSE(m_catalog.SaveManifests(notAFolder, &report));
    EXPECT_FALSE(report.m_bSaved);
    ASSERT_EQ(report.m_failures.size(), 1u);
    // The folder's lock is the first file the save creates there.
    EXPECT_EQ(report.m_failures[0].strFileName, L".tarnvel-lock");
    EXPECT_EQ(report.m_failures[0].reason, CSaveReport::cannotLock);
    EXPECT_NE(report.m_failures[0].dwOsError, 0u);
    EXPECT_EQ(ReadFileBytes(notAFolder), "x");
    // The tree still holds only upd, out and that file.
    const auto items = std::filesystem::directory_iterator(FsPath(m_tree.Root()));
    EXPECT_EQ(std::distance(begin(items), end(items)), 3);
    EXPECT_TRUE(ReadFolder(m_out).empty());
}

// What a planted item is.
enum class Planted { linkToOutsideFile, regularFile, folder, fifo };

// Creates `kind` at `path`; false where the platform or its rights do not allow it.
bool Plant(Planted kind, const std::wstring& path, const std::wstring& outsideFile) {
    std::error_code error;
    switch (kind) {
        case Planted::linkToOutsideFile:
            std::filesystem::create_symlink(FsPath(outsideFile), FsPath(path), error);
            return !error;
        case Planted::regularFile:
            return std::filesystem::exists(FsPath(path)) || (WriteBytes(path, "planted"), true);
        case Planted::folder:
            return std::filesystem::create_directory(FsPath(path), error) && !error;
        case Planted::fifo:
#ifdef _WIN32
            // Windows has no FIFO in its file system.
            return false;
#else
            return mkfifo(Utf8FromWide(path).c_str(), 0666) == 0;
#endif
    }
    return false;
}

// The manifest set that the version file of `folder` describes, checked whole: every
// MD5_n is the digest of its KindID_n's manifest. Returns the set's files by name; fails
// the test when the set is not whole.
FolderContent ReadWholeSet(const std::wstring& folder) {
    FolderContent set;
    const std::string version = ReadFileBytes(folder + kPathSeparator + L"LuaGameVersion.ini");
    set[L"LuaGameVersion.ini"] = version;
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < version.size()) {
        size_t end = version.find("\r\n", start);
        end = end == std::string::npos ? version.size() : end;
        const std::string line = version.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        start = end + 2;
    }
    const int count = std::stoi(values.at("Count"));
    for (int n = 1; n <= count; ++n) {
        const std::wstring name = WideFromUtf8(values.at("KindID_" + std::to_string(n))) + L".json";
        const std::string bytes = ReadFileBytes(folder + kPathSeparator + name);
        EXPECT_EQ(Md5Text(bytes), values.at("MD5_" + std::to_string(n))) << Utf8FromWide(name);
        set[name] = bytes;
    }
    return set;
}

// Something of each kind planted at each name a save may use, with the run's id known: the
// save never writes outside the folder, and the folder ends with the new set or the
// previous one, whole. Names the save must step around give the new set.
TEST_F(ManifestWriterTest, ThingsPlantedAtTheSavesNamesNeverLeadItAstray) {
    constexpr wchar_t kRun[] = L"0000abcd12345678";
    constexpr wchar_t kDeadRun[] = L"00001111deadbeef";
    Add(L"app/games/chess/main.lua", "abc");
    Add(L"readme.txt", "abc");
    ASSERT_TRUE(Save());
    const FolderContent previous = ReadWholeSet(m_out);
    Add(L"app/games/chess/more.lua", "more");
    Add(L"app/games/hall/new.lua", "new");
    const std::wstring reference = m_tree.MakeDir(L"reference");
    ASSERT_TRUE(m_catalog.SaveManifests(reference));
    const FolderContent next = ReadWholeSet(reference);

    const std::wstring outsideFile = m_tree.WriteFile(L"outside/victim.txt", "victim");
    // Whether the save must succeed with the item in the way (else it may fail or not).
    struct Name {
        std::wstring name;
        bool stepsAround;
    };
    std::vector<Name> names = {{L".tarnvel-lock", false},
                               {L".tarnvel-journal", false},
                               {StagedFileName(L".tarnvel-journal", kRun), false}};
    for (const std::wstring target :
         {L"chess.json", L"hall.json", L"0.json", L"LuaGameVersion.ini"}) {
        names.push_back({target + L".tarnvel-new", true});
        names.push_back({target + L".tarnvel-old", true});
        names.push_back({StagedFileName(target, kRun), false});
        names.push_back({BackupFileName(target, kRun), false});
        names.push_back({StagedFileName(target, kDeadRun), true});
        names.push_back({BackupFileName(target, kDeadRun), true});
    }
    int cases = 0;
    for (const Name& name : names) {
        for (const Planted kind :
             {Planted::linkToOutsideFile, Planted::regularFile, Planted::folder, Planted::fifo}) {
            std::filesystem::remove_all(FsPath(m_out));
            std::filesystem::create_directories(FsPath(m_out));
            for (const auto& [file, content] : previous) {
                WriteBytes(m_out + kPathSeparator + file, content);
            }
            const std::wstring path = m_out + kPathSeparator + name.name;
            if (!Plant(kind, path, outsideFile)) {
                continue;
            }
            ++cases;
            const std::string label =
                Utf8FromWide(name.name) + " kind " + std::to_string(static_cast<int>(kind));
            CSaveReport report;
            CSaveOptions options;
            options.strRunId = kRun;
            options.nWaitSeconds = 0;
            bool saved = false;
            bool threw = false;
            try {
                saved = m_catalog.SaveManifests(m_out, &report, options);
            } catch (const CFileException&) {
                threw = true;
            }
            EXPECT_EQ(ReadFileBytes(outsideFile), "victim") << label;
            EXPECT_EQ(
                std::distance(std::filesystem::directory_iterator(FsPath(m_tree.Path(L"outside"))),
                              std::filesystem::directory_iterator()),
                1)
                << label;
            const FolderContent after = ReadWholeSet(m_out);
            if (saved || name.stepsAround ||
                (name.name == L".tarnvel-lock" && kind == Planted::regularFile)) {
                EXPECT_TRUE(saved) << label;
                EXPECT_EQ(after, next) << label;
            } else {
                EXPECT_FALSE(report.m_bSaved) << label;
                EXPECT_TRUE(threw || !report.m_failures.empty()) << label;
                EXPECT_EQ(after, previous) << label;
            }
            EXPECT_FALSE(report.m_bUnfinished) << label;
            EXPECT_NE(GetPathKind(m_out + kPathSeparator + L".tarnvel-journal"), PathKind::file)
                << label;
        }
    }
    EXPECT_GE(cases, 50);
}

// A link planted at a manifest's own name is replaced by the manifest; what it pointed to
// stays as it was.
TEST_F(ManifestWriterTest, LinkAtAManifestsNameIsReplacedNotWrittenThrough) {
    Add(L"app/games/chess/main.lua", "abc");
    const std::wstring outsideFile = m_tree.WriteFile(L"outside/victim.txt", "victim");
    if (!Plant(Planted::linkToOutsideFile, m_out + kPathSeparator + L"chess.json", outsideFile)) {
        GTEST_SKIP() << "links cannot be made here";
    }
    ASSERT_TRUE(Save());
    EXPECT_EQ(ReadFileBytes(outsideFile), "victim");
    EXPECT_EQ(GetPathKind(m_out + kPathSeparator + L"chess.json"), PathKind::file);
    ReadWholeSet(m_out);
}

// A failure injected into each file operation of a save in turn: the save either completes,
// or fails (by its result or an exception) leaving the previous files; where it could
// neither complete nor undo its renames, the repair that the next save begins with gives
// one set or the other, whole. Composed on threads, the files are forced to the disk on
// several at once, where the operation that fails is whichever comes k-th.
// The next set replaces chess.json and 0.json, adds hall.json, leaves keep.json untouched
// and removes cards.json, which the previous version file listed.
TEST_F(ManifestWriterTest, FailureAtAnyOperationLeavesThePreviousManifests) {
    Add(L"app/games/chess/main.lua", "abc");
    Add(L"readme.txt", "abc");
    Add(L"app/games/cards/rules.txt");
    Add(L"app/games/keep/k.lua", "k");
    ASSERT_TRUE(Save());
    const FolderContent previous = ReadFolder(m_out);
    Add(L"app/games/chess/more.lua", "more");
    Add(L"app/games/hall/new.lua", "new");
    Add(L"setup.ini", "s");
    m_catalog.RemoveEntry(*std::find_if(
        m_catalog.Entries().begin(), m_catalog.Entries().end(),
        [](const CFileEntry* entry) { return entry->m_strFileName == L"rules.txt"; }));
    ASSERT_TRUE(m_catalog.SaveManifests(m_tree.MakeDir(L"reference")));
    const FolderContent next = ReadFolder(m_tree.Path(L"reference"));
    // The folder's files without the ones the report names as left over.
    const auto setIn = [&](const CSaveReport& report) {
        FolderContent set = ReadFolder(m_out);
        for (const std::wstring& leftover : report.m_leftoverFiles) {
            set.erase(leftover.substr(m_out.size() + 1));
        }
        return set;
    };
    // Two threads force fewer files at once than the save closes.
    for (const unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        CSaveOptions options;
        options.nThreads = threads;
        options.bRemoveUnlisted = true;
        std::map<FileOperation, int> seen;
        for (int k = 0;; ++k) {
            {
                std::filesystem::remove_all(FsPath(m_out));
                std::filesystem::create_directories(FsPath(m_out));
                for (const auto& [name, content] : previous) {
                    m_tree.WriteFile(L"out/" + name, content);
                }
            }
            std::atomic<int> count = 0;
            std::atomic<FileOperation> failed = FileOperation::Open;
            SetFaultHook([&](FileOperation operation, const std::wstring&) -> DWORD {
                if (count++ != k) {
                    return ERROR_SUCCESS;
                }
                failed = operation;
                return ERROR_WRITE_FAULT;
            });
            CSaveReport report;
            bool saved = false;
            bool threw = false;
            try {
                saved = m_catalog.SaveManifests(m_out, &report, options);
            } catch (const CFileException& error) {
                threw = true;
                EXPECT_EQ(error.m_lOsError, ERROR_WRITE_FAULT);
            }
            SetFaultHook({});
            // The lock is free again, whatever happened.
            std::thread([&] {
                EXPECT_TRUE(m_catalog.m_lock.try_lock());
                m_catalog.m_lock.unlock();
            }).join();
            if (count <= k) {
                // No operation was left to fail: this was a clean save.
                EXPECT_TRUE(saved);
                EXPECT_EQ(ReadFolder(m_out), next);
                break;
            }
            ++seen[failed];
            if (saved || report.m_bSaved) {
                // A save that completes met a failure it can do without: the listing of the
                // folder for leftovers of earlier saves, the removal of a backup or of the
                // journal, a flush of the folder once everything was in place, or the
                // reading of a previous file to compare it with its new bytes (a file that
                // cannot be read is replaced).
                EXPECT_TRUE(failed == FileOperation::Enumerate || failed == FileOperation::Remove ||
                            failed == FileOperation::Write || failed == FileOperation::Open ||
                            failed == FileOperation::Read || failed == FileOperation::Length)
                    << k << " " << static_cast<int>(failed.load());
                EXPECT_EQ(setIn(report), next) << k;
            } else {
                EXPECT_TRUE(threw || !report.m_failures.empty()) << k;
                if (report.m_bUnfinished || GetPathKind(m_out + kPathSeparator +
                                                        L".tarnvel-journal") != PathKind::missing) {
                    CSaveReport repair;
                    EXPECT_TRUE(RepairInterruptedSaves(m_out, repair)) << k;
                    const FolderContent repaired = ReadFolder(m_out);
                    EXPECT_TRUE(repaired == previous || repaired == next) << k;
                } else {
                    EXPECT_EQ(setIn(report), previous) << "operation " << k;
                }
            }
        }
        for (FileOperation operation :
             {FileOperation::Open, FileOperation::Write, FileOperation::Close,
              FileOperation::Rename, FileOperation::Remove, FileOperation::Enumerate}) {
            EXPECT_GT(seen[operation], 0) << static_cast<int>(operation);
        }
    }
}

// A save asked to stop at any point of its staging removes what it wrote and keeps the
// previous set; the question is no longer asked once the renames began.
TEST_F(ManifestWriterTest, SaveAskedToStopKeepsThePreviousSetAndLeavesNothing) {
    Add(L"app/games/chess/main.lua", "abc");
    Add(L"readme.txt", "abc");
    ASSERT_TRUE(Save());
    const FolderContent previous = ReadFolder(m_out);
    Add(L"app/games/hall/new.lua", "new");
    int asked = 0;
    for (int stopAt = 1;; ++stopAt) {
        asked = 0;
        CSaveOptions options;
        options.isInterrupted = [&] { return ++asked >= stopAt; };
        CSaveReport report;
        const bool saved = m_catalog.SaveManifests(m_out, &report, options);
        if (saved) {
            // Every question was answered "go on": the new set is in place.
            EXPECT_LT(asked, stopAt);
            EXPECT_FALSE(report.m_bInterrupted);
            break;
        }
        EXPECT_TRUE(report.m_bInterrupted) << stopAt;
        EXPECT_TRUE(report.m_failures.empty()) << stopAt;
        EXPECT_EQ(ReadFolder(m_out), previous) << stopAt;
        ASSERT_LT(stopAt, 100);
    }
    EXPECT_GE(asked, 4);
    EXPECT_EQ(ReadFolder(m_out).size(), 4u);
}

}  // namespace
