/*
 * Runs the write command in-process against small trees on disk and compares its exit code, its
 * two text streams and the bytes in the output folder with exact expectations. A shared fixture
 * builds the tree and the options; a test changes either of them, calls Run, then reads the
 * results through the fixture's helpers. Options stay in force from one Run to the next within a
 * test, while the captured text is that of the last Run. Failures that a real disk rarely gives
 * come from a fault hook, which has to be taken out again before the test can return. Cases that
 * need links, mounts or a second user are added or skipped according to what the machine allows.
 */
#include "cli/write_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "cli/check_command.h"
#include "framework/fault_injection.h"
#include "framework/file_identity.h"
#include "framework/folder_lock.h"
#include "framework/path.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "testing/fault_hooks.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "testing/other_user.h"
#endif

namespace {

using testing_support::FsPath;
using testing_support::ReadFileBytes;
using testing_support::TempTree;

#ifdef _WIN32
// A constant rather than a macro lets tests branch with a plain `if`, so both platforms'
// expectations are compiled on each of them.
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// The system's text for `error`, as the messages quote it.
std::string SystemText(DWORD error) {
    // The expected text is fetched from the same system call wrapper as the command's, so a
    // comparison holds whatever wording or language the system uses. It is converted because the
    // command prints UTF-8.
    return Utf8FromWide(GetSystemErrorText(error));
}

// googletest builds a new fixture object for each test, so a changed option or tree never reaches
// the next test. Within one test the changes add up, and a test that loops over cases must put
// back what a case altered.
class WriteCommandTest : public testing::Test {
  protected:
    // The three files spread over three manifests: readme.txt goes to 0.json, and the chess and
    // cards folders each give their own. rules.txt is empty, so a file of zero length takes part
    // in each test that keeps this tree. The folder `out` is only named here, not created, which
    // lets OutputExists tell whether a run made it.
    WriteCommandTest() {
        m_tree.WriteFile(L"upd/readme.txt", "abc");
        m_tree.WriteFile(L"upd/app/games/chess/main.lua", "abc");
        m_tree.WriteFile(L"upd/app/games/cards/rules.txt", "");
        m_options.folders = {m_tree.Path(L"upd")};
        m_options.outputFolder = m_tree.Path(L"out");
    }

    // Both streams are emptied first, so that a test can compare the whole text after several runs
    // instead of searching through what earlier runs printed. An exception from RunWrite is not
    // caught here and fails the test.
    int Run() {
        m_output.str("");
        m_errors.str("");
        return RunWrite(m_options, m_output, m_errors);
    }

    // Reads from `out` whatever m_options.outputFolder says. A test that sends the manifests
    // elsewhere has to read them with ReadFileBytes or ManifestFilesIn and its own path.
    std::string Written(const wchar_t* name) const {
        return ReadFileBytes(m_tree.Path(L"out/") + name);
    }

    bool OutputExists() const { return std::filesystem::exists(FsPath(m_tree.Path(L"out"))); }

    // The URL of the first element of 0.json.
    std::string FirstUrl() const {
        // Parsing throws on malformed JSON, so this also checks that the manifest is readable. It
        // cannot be used when 0.json holds names in an encoding other than UTF-8, which the parser
        // refuses.
        return nlohmann::json::parse(Written(L"0.json"))["FileList"][0]["URL"];
    }

    // Every element of the written manifests as LocalPath plus FileName, sorted.
    std::vector<std::string> ManifestFiles() const { return ManifestFilesIn(m_tree.Path(L"out")); }

    // Every element of the manifests in `folder` as LocalPath plus FileName, sorted.
    static std::vector<std::string> ManifestFilesIn(const std::wstring& folder) {
        // Duplicates are kept, so a file listed in two manifests, or twice in one, makes a
        // comparison with the expected list fail. Sorting is needed because a directory iterator
        // gives its items in no fixed order. The folder must exist, or the iterator throws.
        std::vector<std::string> files;
        for (const auto& item : std::filesystem::directory_iterator(FsPath(folder))) {
            if (item.path().extension() != ".json") {
                continue;
            }
            std::ifstream in(item.path(), std::ios::binary);
            // The list is copied into a variable before the loop. Looping straight over the parsed
            // temporary's member would leave the loop with a reference into an object already
            // destroyed.
            const auto list = nlohmann::json::parse(in)["FileList"];
            for (const auto& element : list) {
                files.push_back(element["LocalPath"].get<std::string>() +
                                element["FileName"].get<std::string>());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // Whether one line of the error text holds each of `parts`.
    bool HasErrorLine(std::initializer_list<std::string> parts) const {
        // The parts must all stand in one line, in any order. Parts that are spread over two
        // messages do not count, so a path cannot be matched with the reason given for another
        // path.
        for (const std::string& line : ErrorLines()) {
            if (std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                    return line.find(part) != std::string::npos;
                })) {
                return true;
            }
        }
        return false;
    }

    // The error text as lines.
    std::vector<std::string> ErrorLines() const {
        // Splitting at newlines drops the last line's end without adding an empty entry, and an
        // empty text gives no lines at all. A blank line in the middle does count, so the tests
        // that compare the number of lines notice stray output.
        std::vector<std::string> lines;
        std::istringstream in(m_errors.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    TempTree m_tree;
    WriteOptions m_options;
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

// The expected URL shows how one is put together: the default update URL `default`, the added
// folder's own name `upd`, then the path below it, `readme.txt`. The version file is searched with
// its line end included, so a change from CRLF to LF would fail here.
TEST_F(WriteCommandTest, WritesTheManifestsOfTheFolderAndSaysSo) {
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(m_errors.str(), "");
    EXPECT_NE(m_output.str().find("chess.json"), std::string::npos);
    EXPECT_NE(m_output.str().find("LuaGameVersion.ini"), std::string::npos);
    EXPECT_EQ(FirstUrl(), "default/upd/readme.txt");
    EXPECT_NE(Written(L"LuaGameVersion.ini").find("KindID_3=0\r\n"), std::string::npos);
}

// The program itself leaves its catalogue to the process's end: what it writes and says is
// the same, and the catalogue kept stays reachable, which the leak checker verifies.
TEST_F(WriteCommandTest, EndingTheProcessAfterwardsWritesAndSaysTheSame) {
    std::vector<std::string> said;
    std::vector<std::string> written;
    for (const bool endsProcess : {false, true}) {
        m_options.endsProcess = endsProcess;
        // Both rounds have to be first writes. If the folder stayed, the second round would report
        // that nothing changed, and the two texts would differ for a reason that has nothing to do
        // with endsProcess. On the first round there is nothing to remove, which is not an error.
        std::filesystem::remove_all(FsPath(m_tree.Path(L"out")));
        ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
        said.push_back(m_output.str() + m_errors.str());
        written.push_back(Written(L"0.json") + Written(L"chess.json") +
                          Written(L"LuaGameVersion.ini"));
    }
    EXPECT_EQ(said[0], said[1]);
    EXPECT_EQ(written[0], written[1]);
}

// The output folder holds exactly the release: the manifest of a game folder that went is
// removed, so that check then finds no difference; a .json the previous version file did
// not list stays. A second write of the same tree replaces nothing and says so.
TEST_F(WriteCommandTest, WriteLeavesExactlyTheNewReleaseAndSaysWhenNothingChanged) {
    m_tree.WriteFile(L"upd/app/games/poker/p.lua", "p");
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    m_tree.WriteFile(L"out/extra.json", "{\"FileList\":[\r\n]}");
    std::filesystem::remove_all(FsPath(m_tree.Path(L"upd/app/games/poker")));
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const std::string out = Utf8FromWide(m_tree.Path(L"out"));
    // Only the version file is named as written: with poker gone its list of kinds changes, while
    // cards.json, chess.json and 0.json come out with the same bytes and are not replaced. The
    // whole text is compared, so naming one of those three would fail.
    EXPECT_EQ(m_output.str(),
              "Wrote into " + out + ": LuaGameVersion.ini\nRemoved from " + out + ": poker.json\n");
    EXPECT_FALSE(std::filesystem::exists(FsPath(m_tree.Path(L"out/poker.json"))));
    EXPECT_TRUE(std::filesystem::exists(FsPath(m_tree.Path(L"out/extra.json"))));
    // The extra manifest has shown that write leaves it alone. It goes before the check, which has
    // to find the folder equal to the release.
    std::filesystem::remove(FsPath(m_tree.Path(L"out/extra.json")));
    std::ostringstream checkOutput;
    std::ostringstream checkErrors;
    EXPECT_EQ(RunCheck(m_options, checkOutput, checkErrors), kExitSuccess) << checkOutput.str();

    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(m_output.str(), "Nothing changed: the release in " + out +
                                  " is already this one; no file was replaced\n");
}

// A dry run says what the save would replace, add and remove, with the save's exit code,
// and leaves every byte, identity and time of the folder as it was; the save then does
// what it said. A missing output folder is not created.
TEST_F(WriteCommandTest, DryRunSaysWhatTheSaveWouldDoAndTouchesNothing) {
    // With no output folder yet, everything falls under "add". The text is compared as a whole, so
    // a group with no files must print no line.
    m_options.dryRun = true;
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const std::string out = Utf8FromWide(m_tree.Path(L"out"));
    EXPECT_EQ(m_output.str(),
              "Would add to " + out + ": cards.json chess.json 0.json LuaGameVersion.ini\n");
    EXPECT_FALSE(OutputExists());

    m_options.dryRun = false;
    // The save and the edits after it prepare one file for each group of the next dry run. poker
    // is saved and then deleted, so its manifest is to be removed; readme.txt changes, so 0.json
    // is to be replaced; hall is new, so its manifest is to be added; cards and chess are not
    // touched and stay. The version file changes along with them.
    m_tree.WriteFile(L"upd/app/games/poker/p.lua", "p");
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    std::filesystem::remove_all(FsPath(m_tree.Path(L"upd/app/games/poker")));
    m_tree.WriteFile(L"upd/readme.txt", "changed");
    m_tree.WriteFile(L"upd/app/games/hall/h.lua", "h");
    // Takes bytes, identity and write time together, because equal bytes alone would not show a
    // file that was replaced by an identical copy. The map is keyed by file name, so the order of
    // iteration does not matter, and a file that appeared or went makes two snapshots unequal.
    const auto snapshot = [&] {
        std::map<std::string,
                 std::tuple<std::string, CFileIdentity, std::filesystem::file_time_type>>
            files;
        for (const auto& item : std::filesystem::directory_iterator(FsPath(m_tree.Path(L"out")))) {
            CFileIdentity identity;
            EXPECT_TRUE(GetFileIdentity(item.path().wstring(), &identity));
            files[item.path().filename().string()] = {ReadFileBytes(item.path().wstring()),
                                                      identity, item.last_write_time()};
        }
        return files;
    };
    const auto before = snapshot();
    m_options.dryRun = true;
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(m_output.str(), "Would replace in " + out + ": 0.json LuaGameVersion.ini\n" +
                                  "Would add to " + out + ": hall.json\n" + "Would remove from " +
                                  out + ": poker.json\n" + "Would leave as they are in " + out +
                                  ": cards.json chess.json\n");
    EXPECT_EQ(snapshot(), before);

    m_options.dryRun = false;
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    // The real save does not separate new files from replaced ones: its "Wrote" line joins
    // hall.json, which the dry run listed as added, with the two that it listed as replaced.
    EXPECT_EQ(m_output.str(), "Wrote into " + out + ": hall.json 0.json LuaGameVersion.ini\n" +
                                  "Removed from " + out + ": poker.json\n");
    m_options.dryRun = true;
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_NE(m_output.str().find("Nothing would change"), std::string::npos) << m_output.str();
    // What the save would refuse, the dry run refuses alike.
    m_options.folders = {m_tree.MakeDir(L"empty")};
    // dryRun is still set here, so this failure comes from a run that would have written nothing
    // anyway. A caller can therefore rely on the dry run's exit code to learn whether the save
    // would go through.
    EXPECT_EQ(Run(), kExitFailure);
    EXPECT_NE(m_errors.str().find("--allow-empty"), std::string::npos) << m_errors.str();
}

// --format json: the summary as one object, for a first write, an unchanged rewrite and a dry
// run, which says it is one and touches nothing; -q does not silence it.
TEST_F(WriteCommandTest, JsonFormatGivesTheSummaryOfWhatWasWritten) {
    m_options.json = true;
    const std::string out = Utf8FromWide(m_tree.Path(L"out"));
    // The parser takes the whole output and throws on anything but white space after the object,
    // so a line of ordinary text printed next to the JSON fails the test.
    const auto parse = [&] { return nlohmann::json::parse(m_output.str()); };
    using Names = std::vector<std::string>;
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const nlohmann::json first = parse();
    EXPECT_EQ(first["folder"], out);
    EXPECT_EQ(first["dry_run"], false);
    EXPECT_EQ(first["written"],
              (Names{"cards.json", "chess.json", "0.json", "LuaGameVersion.ini"}));
    // An empty group has to be an empty array: null would not compare equal to an empty list of
    // names. Readers of the summary can loop over each group without testing for it first.
    EXPECT_EQ(first["removed"], Names{});
    EXPECT_EQ(first["unchanged"], Names{});
    EXPECT_EQ(first["counts"],
              nlohmann::json::parse(R"({"written": 4, "removed": 0, "unchanged": 0})"));

    // quiet stays set for the dry run below too, so both kinds of summary are shown to be printed
    // in spite of it.
    m_options.quiet = true;
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const nlohmann::json again = parse();
    EXPECT_EQ(again["written"], Names{});
    EXPECT_EQ(again["unchanged"],
              (Names{"cards.json", "chess.json", "0.json", "LuaGameVersion.ini"}));
    EXPECT_EQ(again["counts"]["unchanged"], 4);

    // Dropping cards and editing readme.txt gives the counts expected below: 0.json and the
    // version file are replaced (2), cards.json is removed (1), chess.json is unchanged (1) and
    // nothing is added (0). A dry run has the keys "replaced" and "added" where a real save has
    // the single key "written".
    std::filesystem::remove_all(FsPath(m_tree.Path(L"upd/app/games/cards")));
    m_tree.WriteFile(L"upd/readme.txt", "changed");
    const std::string before = Written(L"0.json");
    m_options.dryRun = true;
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const nlohmann::json dry = parse();
    EXPECT_EQ(dry["folder"], out);
    EXPECT_EQ(dry["dry_run"], true);
    EXPECT_EQ(dry["replaced"], (Names{"0.json", "LuaGameVersion.ini"}));
    EXPECT_EQ(dry["added"], Names{});
    EXPECT_EQ(dry["removed"], Names{"cards.json"});
    EXPECT_EQ(dry["unchanged"], Names{"chess.json"});
    EXPECT_EQ(dry["counts"], nlohmann::json::parse(
                                 R"({"replaced": 2, "added": 0, "removed": 1, "unchanged": 1})"));
    // Both files that the dry run spoke of are looked at again: the one to be replaced still has
    // its old bytes, and the one to be removed is still there.
    EXPECT_EQ(Written(L"0.json"), before);
    EXPECT_FALSE(Written(L"cards.json").empty());
}

// An empty tree never replaces a release that lists files by accident: refused in one line,
// the folder untouched, until --allow-empty.
TEST_F(WriteCommandTest, EmptyTreeOverAReleaseWithFilesIsRefusedUntilAllowed) {
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const std::string before = Written(L"0.json") + Written(L"LuaGameVersion.ini");
    m_options.folders = {m_tree.MakeDir(L"empty")};
    EXPECT_EQ(Run(), kExitFailure);
    EXPECT_EQ(
        ErrorLines(),
        (std::vector<std::string>{"tarnvel: nothing was written: no file was catalogued, and " +
                                  Utf8FromWide(m_tree.Path(L"out")) +
                                  " holds a release that lists files; give --allow-empty to "
                                  "publish an empty release over it"}));
    EXPECT_EQ(Written(L"0.json") + Written(L"LuaGameVersion.ini"), before);
    // Once allowed, the empty release is still a complete one: 0.json is written with an empty
    // list rather than left out, and the manifests of the earlier release are removed.
    m_options.allowEmpty = true;
    EXPECT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(Written(L"0.json"), "{\"FileList\":[\r\n]}");
    EXPECT_FALSE(std::filesystem::exists(FsPath(m_tree.Path(L"out/chess.json"))));
    // An empty release over an empty one needs no option.
    m_options.allowEmpty = false;
    EXPECT_EQ(Run(), kExitSuccess) << m_errors.str();
}

// Two added folders that hold one path would give one URL to two files: write refuses,
// naming each path once, and check reports it as a difference.
TEST_F(WriteCommandTest, TwoAddedFoldersWithOnePathAreRefusedAndCheckReportsThem) {
    // Every URL takes the last folder's name as its root, so both files would be published as
    // default/B/a.txt although their contents differ. That is why the clash is found on the path
    // below the added folder and not on the full path.
    m_tree.WriteFile(L"A/a.txt", "one");
    m_tree.WriteFile(L"B/a.txt", "two");
    m_options.folders = {m_tree.Path(L"A"), m_tree.Path(L"B")};
    EXPECT_EQ(Run(), kExitFailure);
    EXPECT_EQ(
        ErrorLines(),
        (std::vector<std::string>{
            "tarnvel: a.txt: two added folders hold this path, and a client can fetch "
            "only one of them",
            "tarnvel: nothing was saved; " + Utf8FromWide(m_tree.Path(L"out")) + " is as it was"}));
    // check needs a release to compare with, and the refused save left none. Writing B alone
    // provides one, so that the difference found afterwards is the shared path and not an absent
    // release.
    m_options.folders = {m_tree.Path(L"B")};
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    m_options.folders = {m_tree.Path(L"A"), m_tree.Path(L"B")};
    std::ostringstream checkOutput;
    std::ostringstream checkErrors;
    EXPECT_EQ(RunCheck(m_options, checkOutput, checkErrors), kExitFindings);
    EXPECT_NE(checkOutput.str().find("a.txt: two added folders hold this path"), std::string::npos)
        << checkOutput.str();
}

TEST_F(WriteCommandTest, QuietPrintsOnlyProblems) {
    m_options.quiet = true;
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(m_output.str(), "");
    EXPECT_EQ(m_errors.str(), "");
    // A game folder named 0 would need the file name 0.json, which the general manifest has
    // already. This gives a run with a problem that quiet must not hide, while the output stream
    // stays empty.
    m_tree.WriteFile(L"upd/app/games/0/zero.lua", "z");
    EXPECT_EQ(Run(), kExitProblems);
    EXPECT_EQ(m_output.str(), "");
    EXPECT_NE(m_errors.str().find("0.json: not written"), std::string::npos) << m_errors.str();
}

// Each row gives the two sources and the URL that must win. The last row matters most: an empty
// URL that was given counts as given, so the element's URL begins with "/" and the default does
// not step in. A test for emptiness in place of one for absence would break that row.
TEST_F(WriteCommandTest, UrlComesFromTheOptionThenTheSettingsFileThenDefault) {
    const std::wstring settings =
        m_tree.WriteFile(L"Tarnvel.exe.ini", "[COMMON]\r\nCOMMONURL=http://from/settings\r\n");
    const std::wstring noKey = m_tree.WriteFile(L"other.ini", "[COMMON]\r\nX=1\r\n");
    const struct {
        std::optional<std::wstring> url;
        std::optional<std::wstring> settings;
        const char* expected;
    } kCases[] = {
        {L"http://given", settings, "http://given/upd/readme.txt"},
        {std::nullopt, settings, "http://from/settings/upd/readme.txt"},
        {std::nullopt, noKey, "default/upd/readme.txt"},
        {std::nullopt, std::nullopt, "default/upd/readme.txt"},
        {L"", std::nullopt, "/upd/readme.txt"},
    };
    for (const auto& c : kCases) {
        m_options.url = c.url;
        m_options.settingsFile = c.settings;
        ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
        EXPECT_EQ(FirstUrl(), c.expected);
    }
    // The settings file is input only. Its bytes are compared after all the runs to show that none
    // of them wrote it back.
    EXPECT_EQ(ReadFileBytes(settings), "[COMMON]\r\nCOMMONURL=http://from/settings\r\n");
}

TEST_F(WriteCommandTest, FoldersAreAddedInOrderAndTheLastNamesTheRoot) {
    m_tree.WriteFile(L"second/app/games/chess/extra.lua", "x");
    // The trailing separator on the first folder must make no difference to the catalogue, since
    // folders are normalized before they are added.
    m_options.folders = {m_tree.Path(L"upd") + kPathSeparator, m_tree.Path(L"second")};
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const auto chess = nlohmann::json::parse(Written(L"chess.json"))["FileList"];
    ASSERT_EQ(chess.size(), 2u);
    // main.lua lies in `upd`, yet its URL says `second`, the name of the folder added last. The
    // order is that of adding: main.lua comes before extra.lua, although sorting by name would
    // turn them round.
    EXPECT_EQ(chess[0]["URL"], "default/second/app/games/chess/main.lua");
    EXPECT_EQ(chess[1]["URL"], "default/second/app/games/chess/extra.lua");
}

TEST_F(WriteCommandTest, BadInputIsRefusedWithOneLineAndNothingWritten) {
    const std::wstring file = m_tree.WriteFile(L"file.txt", "x");
    const std::wstring settingsFolder = m_tree.MakeDir(L"settings.ini");
    // COMMONURL is on the second line: a reader that ignored the file would miss it.
    std::string large = "[COMMON]\r\nCOMMONURL=http://real/\r\n";
    // 17,000,000 bytes is just over the limit of 16 << 20, which is 16,777,216. The filler is made
    // of semicolons after a valid URL line, so the size is the only thing wrong with the file.
    large.resize(17'000'000, ';');
    const std::wstring largeSettings = m_tree.WriteFile(L"large.ini", large);
    // The length is passed because a string built from the bare literal would end at the NUL. The
    // 37 bytes are 10 for the section line, 10 for the key with its equals sign, 8 before the NUL,
    // the NUL itself, 6 after it and 2 for the line end.
    const std::wstring nulSettings = m_tree.WriteFile(
        L"cut-url.ini", std::string("[COMMON]\r\nCOMMONURL=http://a\0evil/c\r\n", 37));
    const struct {
        const char* name;
        // The rows fill this by position: folders, outputFolder, url, settingsFile, encoding. A
        // member inserted among the first five of WriteOptions, or a change in their order, would
        // give the rows another meaning.
        WriteOptions change;
        int exitCode;
        std::string message;
    } kCases[] = {
        {"missing folder",
         {{m_tree.Path(L"upd"), m_tree.Path(L"gone")}, {}, {}, {}, {}},
         kExitFailure,
         "no such folder"},
        {"unknown encoding",
         {{}, {}, {}, {}, L"NO-SUCH-ENCODING"},
         kExitFailure,
         "unknown encoding NO-SUCH-ENCODING"},
        {"missing settings file",
         {{}, {}, {}, m_tree.Path(L"none.ini"), {}},
         kExitFailure,
         "cannot read the settings file"},
        {"output below a file",
         {{}, file + kPathSeparator + L"out", {}, {}, {}},
         kExitFailure,
         "cannot create the output folder"},
        {"output that is a file",
         {{}, file, {}, {}, {}},
         kExitFailure,
         "cannot create the output folder " + Utf8FromWide(file) + ": " +
             SystemText(ERROR_ALREADY_EXISTS) + ", and it is not a folder"},
        {"settings file that is a folder",
         {{}, {}, {}, settingsFolder, {}},
         kExitFailure,
         "the settings file " + Utf8FromWide(settingsFolder) +
             " is a folder: give the path of "
             "the settings file itself"},
        {"settings file with a NUL in its URL",
         {{}, {}, {}, nulSettings, {}},
         kExitFailure,
         "the settings file " + Utf8FromWide(nulSettings) +
             " cannot be used: its COMMONURL holds a NUL byte"},
        {"settings file over the limit",
         {{}, {}, {}, largeSettings, {}},
         kExitFailure,
         "the settings file " + Utf8FromWide(largeSettings) +
             " has 17000000 bytes, more than the 16 MiB that a settings file may have"},
#ifdef _WIN32
        {"settings file that is a device",
         {{}, {}, {}, m_tree.Path(L"NUL"), {}},
         kExitFailure,
         "is not a file but a FIFO, socket or device"},
        {"output folder with a device's name",
         {{}, m_tree.Path(L"CON"), {}, {}, {}},
         kExitFailure,
         "the output folder " + Utf8FromWide(m_tree.Path(L"CON")) +
             " has CON in its path, a name that Windows keeps for a device"},
        {"output folder below a device's name",
         {{}, m_tree.Path(L"lpt1.x/out"), {}, {}, {}},
         kExitFailure,
         "has lpt1.x in its path"},
#endif
    };
    // Each case starts from this copy, so one case's bad option cannot be the cause of the next
    // one's error.
    const WriteOptions base = m_options;
    for (const auto& c : kCases) {
        m_options = base;
        // An empty value in a row means "keep the fixture's". settingsFile and encoding are copied
        // without a test, which does no harm because the fixture leaves both absent. The row's url
        // is not copied, so a case that needs one has to add that step.
        if (!c.change.folders.empty()) {
            m_options.folders = c.change.folders;
        }
        if (!c.change.outputFolder.empty()) {
            m_options.outputFolder = c.change.outputFolder;
        }
        m_options.settingsFile = c.change.settingsFile;
        m_options.encoding = c.change.encoding;
        EXPECT_EQ(Run(), c.exitCode) << c.name;
        const auto lines = ErrorLines();
        // Exactly one line is required, so a refusal must stop the command at once, without
        // further messages that follow from the first. ASSERT also protects the access to lines[0]
        // below.
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << m_errors.str();
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_TRUE(lines[0].starts_with("tarnvel: ")) << lines[0];
        EXPECT_FALSE(OutputExists()) << c.name;
        EXPECT_EQ(m_output.str(), "") << c.name;
    }
}

#ifndef _WIN32
TEST_F(WriteCommandTest, LinuxSettingsFifoIsNamedForWhatItIs) {
    const std::wstring fifo = m_tree.Path(L"settings.fifo");
    // An ordinary open of a FIFO for reading waits until a writer comes, and here none ever does.
    // The command therefore has to find out what the path is before reading it; otherwise this
    // test would hang instead of failing.
    ASSERT_EQ(mkfifo(Utf8FromWide(fifo).c_str(), 0600), 0);
    m_options.settingsFile = fifo;
    EXPECT_EQ(Run(), kExitFailure);
    EXPECT_EQ(m_errors.str(), "tarnvel: the settings file " + Utf8FromWide(fifo) +
                                  " is not a file but a FIFO, socket or device: give the path of "
                                  "the settings file itself, such as Tarnvel.exe.ini\n");
    EXPECT_FALSE(OutputExists());
}
#endif

// Encodings that write ASCII otherwise would give manifests that no JSON reader reads.
TEST_F(WriteCommandTest, EncodingThatDoesNotWriteAsciiAsItselfIsRefused) {
    const std::vector<std::wstring> kEncodings = {
#ifdef _WIN32
        L"65000", L"UTF-7", L"1200", L"1201", L"12000", L"37", L"500", L"20273",
#else
        L"UTF-16", L"UTF-16LE", L"UTF-16BE",  L"UTF-32", L"UCS-2",
        L"UCS-4",  L"CP037",    L"EBCDIC-US", L"UTF-7",
#endif
    };
    // Counts the encodings that were refused for what they do to ASCII rather than for being
    // unknown. Without the count, a build that knew none of them would pass every check in the
    // loop. Windows has to recognize at least one, other systems the whole list.
    int refusedAsUsable = 0;
    for (const std::wstring& encoding : kEncodings) {
        SCOPED_TRACE(Utf8FromWide(encoding));
        m_options.encoding = encoding;
        EXPECT_EQ(Run(), kExitFailure);
        const auto lines = ErrorLines();
        ASSERT_EQ(lines.size(), 1u) << m_errors.str();
        const std::string known = "tarnvel: the encoding " + Utf8FromWide(encoding) +
                                  " does not write ASCII characters as themselves, which the "
                                  "manifests' JSON and LuaGameVersion.ini are made of";
        // Windows converts into UTF-16 and UTF-32 only from its own calls, and has an EBCDIC
        // code page only where its table is installed: those it does not know are unknown.
        const bool unknown = lines[0].starts_with("tarnvel: unknown encoding ");
        EXPECT_TRUE(lines[0].starts_with(known) || (kOnWindows && unknown)) << lines[0];
        refusedAsUsable += unknown ? 0 : 1;
        EXPECT_FALSE(OutputExists());
        EXPECT_EQ(m_output.str(), "");
    }
    EXPECT_GE(refusedAsUsable, kOnWindows ? 1 : static_cast<int>(kEncodings.size()));
}

TEST_F(WriteCommandTest, UnwritableOutputFolderIsReportedAndLeftAsItWas) {
    m_tree.WriteFile(L"out/0.json", "previous");
    // Every file created in the output folder fails, as in a folder without write access.
    const std::wstring out = m_tree.Path(L"out");
    // The hook is asked before an operation: a returned error makes it fail with that code, and
    // ERROR_SUCCESS lets it go on. Matching by prefix covers any file opened below the folder,
    // whatever temporary name the save chooses.
    SetFaultHook([&](FileOperation operation, const std::wstring& path) -> DWORD {
        return operation == FileOperation::Open && path.starts_with(out) ? ERROR_ACCESS_DENIED
                                                                         : ERROR_SUCCESS;
    });
    const int code = Run();
    // The hook refers to local variables, and a failed ASSERT returns from the test at once.
    // Taking it out before the first assertion keeps it from outliving them.
    SetFaultHook({});
    EXPECT_EQ(code, kExitFailure);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 2u) << m_errors.str();
    // The folder's lock is the first file the save creates there.
    EXPECT_NE(lines[0].find(".tarnvel-lock: cannot lock the folder"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("nothing was saved; " + Utf8FromWide(out) + " is as it was"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(Written(L"0.json"), "previous");
    const auto items = std::filesystem::directory_iterator(FsPath(out));
    // The single item is the old 0.json. This shows that neither a lock file nor a half-written
    // manifest was left behind by the refused save.
    EXPECT_EQ(std::distance(begin(items), end(items)), 1);
}

TEST_F(WriteCommandTest, FileThatCannotBeReadIsNamedAndGivesTheProblemsCode) {
    const std::wstring locked = m_tree.WriteFile(L"upd/locked.dat", "x");
    SetFaultHook([&](FileOperation operation, const std::wstring& path) -> DWORD {
        return operation == FileOperation::Open && path == locked ? ERROR_SHARING_VIOLATION
                                                                  : ERROR_SUCCESS;
    });
    const int code = Run();
    SetFaultHook({});
    EXPECT_EQ(code, kExitProblems);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << m_errors.str();
    EXPECT_NE(lines[0].find(Utf8FromWide(locked)), std::string::npos) << lines[0];
    // The manifests are written all the same; the unread file's element has no digest.
    const auto general = nlohmann::json::parse(Written(L"0.json"))["FileList"];
    ASSERT_EQ(general.size(), 2u);
    // locked.dat sorts before readme.txt, so it is the first element. A file that exists but
    // cannot be opened keeps its element with an empty digest, whereas one that has vanished is
    // left out altogether, as the test of what the scan leaves out shows.
    EXPECT_EQ(general[0]["FileMD5"], "");
    EXPECT_EQ(general[1]["FileName"], "readme.txt");
}

#ifndef _WIN32
// Share modes do not exist here: another program can write a file while it is digested. A
// file that settles is read again and published with its settled digest; one that changes
// on every read is published without a digest, named, with the problems code.
TEST_F(WriteCommandTest, FileChangedWhileReadIsReadAgainAndNamedWhenItNeverSettles) {
    using testing_support::ReadChange;
    // Longer than one read, so that it can change in the middle of one.
    const std::string content = testing_support::RandomBytes(300000, 5);
    std::string settled = content + "+";
    // The expected content after one change has a byte added at the end and its first byte
    // inverted. Changing the start as well matters: a digest carried on from the bytes read before
    // the change would miss the new first byte and not match.
    settled[0] = static_cast<char>(~settled[0]);
    const std::wstring growing = m_tree.Path(L"upd/growing.log");
    const struct {
        const char* name;
        ReadChange later;
        int exitCode;
        std::string md5;
        std::size_t length;
        std::vector<std::string> errors;
    } kCases[] = {
        {"changes once",
         ReadChange::none,
         kExitSuccess,
         Utf8FromWide(testing_support::ReferenceMd5(settled)),
         settled.size(),
         {}},
        {"changes on every read",
         ReadChange::grow,
         kExitProblems,
         "",
         0,
         {"tarnvel: " + Utf8FromWide(growing) +
          " kept changing while it was read 3 times: its digest is left empty"}},
    };
    for (const auto& c : kCases) {
        // The previous case altered the file on disk, so it is written afresh. Otherwise the
        // second case would start from other bytes than the expected values assume.
        m_tree.WriteFile(L"upd/growing.log", content);
        auto counts = std::make_shared<testing_support::ChangeCounts>();
        int code;
        {
            // The first change is the same in both cases, and `later` decides what happens on the
            // reads after it: with none the file settles and the second read counts, with grow the
            // command gives up after three reads. The hook ends with this block, before an
            // assertion can leave the test.
            testing_support::ScopedFaultHook hook(
                testing_support::ChangeDuringReads(growing, {ReadChange::grow, c.later}, counts));
            code = Run();
        }
        EXPECT_EQ(code, c.exitCode) << c.name << ": " << m_errors.str();
        EXPECT_EQ(ErrorLines(), c.errors) << c.name;
        const auto general = nlohmann::json::parse(Written(L"0.json"))["FileList"];
        ASSERT_EQ(general.size(), 2u) << c.name;
        EXPECT_EQ(general[0]["FileName"], "growing.log") << c.name;
        EXPECT_EQ(general[0]["FileMD5"], c.md5) << c.name;
        // A file that never settles gets the length 0 together with its empty digest, so the
        // manifest does not state a size that belongs to only one moment of the file.
        EXPECT_EQ(general[0]["Length"], c.length) << c.name;
        // The other files are published as ever.
        EXPECT_EQ(general[1]["FileMD5"], Utf8FromWide(testing_support::ReferenceMd5("abc")))
            << c.name;
        EXPECT_NE(Written(L"chess.json").find("main.lua"), std::string::npos) << c.name;
    }
    // Nothing changes on a further run: the report goes.
    EXPECT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(m_errors.str(), "");
}
#endif

// The general manifest keeps the name 0.json, and the game folder named 0 loses: its file appears
// in no manifest. The problem costs only that kind, so chess.json is still written and the exit
// code reports a problem rather than a failure.
TEST_F(WriteCommandTest, RefusedKindIsReportedAndTheRestWritten) {
    m_tree.WriteFile(L"upd/app/games/0/zero.lua", "z");
    EXPECT_EQ(Run(), kExitProblems);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << m_errors.str();
    EXPECT_NE(lines[0].find("0.json: not written: its kind would overwrite 0.json"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(Written(L"chess.json").find("main.lua"), std::string::npos);
    EXPECT_EQ(Written(L"0.json").find("zero.lua"), std::string::npos);
}

// On Windows "CON.json" and "nul.x.json" open devices, so their kinds are refused as the kind
// "0" is; elsewhere they are ordinary names. The folders are made through the
// extended-length form, the only one in which Windows takes such a name for a folder.
TEST_F(WriteCommandTest, KindWithAReservedDeviceNameIsRefusedOnWindowsAndTheRestWritten) {
    // In the order that the walk meets them.
    const std::vector<std::wstring> kKinds = {L"aux", L"Com1", L"CON", L"LPT9", L"nul.x"};
    const std::wstring extended = kOnWindows ? L"\\\\?\\" : L"";
    for (const std::wstring& kind : kKinds) {
        const std::wstring folder = extended + m_tree.Path(L"upd/app/games/" + kind);
        std::filesystem::create_directories(FsPath(folder));
        std::ofstream(FsPath(folder + kPathSeparator + L"a.lua"), std::ios::binary) << "a";
    }
    const int code = Run();
    // The folders are removed through the same extended form that made them, and before the first
    // assertion. A failed ASSERT would otherwise return with folders left behind that ordinary
    // Windows paths cannot reach.
    for (const std::wstring& kind : kKinds) {
        std::filesystem::remove_all(FsPath(extended + m_tree.Path(L"upd/app/games/" + kind)));
    }
    const auto written = ManifestFiles();
    if (!kOnWindows) {
        EXPECT_EQ(code, kExitSuccess) << m_errors.str();
        // Where the names are ordinary, each folder gives a manifest of its own with one file, so
        // the list has the fixture's 3 files plus 5.
        EXPECT_EQ(written.size(), 3 + kKinds.size());
        return;
    }
    EXPECT_EQ(code, kExitProblems);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), kKinds.size()) << m_errors.str();
    for (size_t i = 0; i < kKinds.size(); ++i) {
        EXPECT_EQ(lines[i], "tarnvel: " + Utf8FromWide(m_tree.Path(L"out")) + "\\" +
                                Utf8FromWide(kKinds[i]) +
                                ".json: not written: its kind's name is one that Windows "
                                "reserves for a device; 1 file is in no manifest");
    }
    EXPECT_EQ(written, (std::vector<std::string>{"app/games/cards/rules.txt",
                                                 "app/games/chess/main.lua", "readme.txt"}));
    // The refused kinds must not be announced either. The version file counts the three that have
    // a manifest: cards, chess and 0.
    EXPECT_NE(Written(L"LuaGameVersion.ini").find("Count=3"), std::string::npos);
}

TEST_F(WriteCommandTest, EncodingOptionChoosesTheManifestBytes) {
    m_tree.WriteFile(L"upd/app/games/象棋/中文.lua", "abc");
    m_tree.WriteFile(L"upd/说明.txt", "abc");
    m_options.encoding = L"936";
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    // In code page 936 the two characters of the file name are the byte pairs D6 D0 and CE C4. The
    // raw bytes are searched because the JSON parser accepts only UTF-8. The manifest's own file
    // name is not converted, so it is opened under its Chinese name.
    EXPECT_NE(Written(L"象棋.json").find("\xD6\xD0\xCE\xC4.lua"), std::string::npos);
    m_options.encoding = L"CP1252";
    m_options.lossy = true;
    EXPECT_EQ(Run(), kExitProblems);
    EXPECT_NE(m_errors.str().find("warning: " + Utf8FromWide(m_tree.Path(L"upd/说明.txt"))),
              std::string::npos);
    EXPECT_NE(m_errors.str().find("cannot be written exactly in CP1252"), std::string::npos);
}

// Without --lossy, a name or the URL that the encoding cannot carry stops the save before
// anything is replaced, each named once; with it, they are written with "?".
TEST_F(WriteCommandTest, NamesTheEncodingCannotCarryRefuseTheSaveUnlessLossy) {
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const std::string before = Written(L"0.json") + Written(L"LuaGameVersion.ini");
    m_tree.WriteFile(L"upd/res/中文/a.txt", "x");
    m_tree.WriteFile(L"upd/res/中文/b.txt", "y");
    m_options.encoding = L"CP1252";
    EXPECT_EQ(Run(), kExitFailure);
    // The file names are plain ASCII and only their folder is at fault, yet each file is named,
    // since the folder is part of what its element has to carry.
    const std::string folder = Utf8FromWide(m_tree.Path(L"upd/res/中文/"));
    EXPECT_EQ(ErrorLines(),
              (std::vector<std::string>{
                  "tarnvel: " + folder +
                      "a.txt: its name or folder has characters that the encoding CP1252 cannot "
                      "represent",
                  "tarnvel: " + folder +
                      "b.txt: its name or folder has characters that the encoding CP1252 cannot "
                      "represent",
                  "tarnvel: nothing was saved; " + Utf8FromWide(m_tree.Path(L"out")) +
                      " is as it was (--lossy writes such characters as \"?\")"}));
    // The refusal comes when a release is already in place, and its bytes must be those from
    // before. This is what lets a user try an encoding on a live folder without losing the old
    // manifests.
    EXPECT_EQ(Written(L"0.json") + Written(L"LuaGameVersion.ini"), before);

    m_options.lossy = true;
    EXPECT_EQ(Run(), kExitProblems);
    // The folder's two characters become two question marks. The literal is cut in two because two
    // question marks followed by a slash form a trigraph, which a compiler that honours trigraphs
    // would turn into a backslash.
    EXPECT_NE(Written(L"0.json").find("\"LocalPath\":\"res/?"
                                      "?/\""),
              std::string::npos);
}

TEST_F(WriteCommandTest, UrlTheEncodingCannotCarryIsWarnedAboutOnce) {
    m_options.encoding = L"CP1252";
    m_options.lossy = true;
    m_options.url = L"http://例/";
    m_tree.WriteFile(L"upd/说明.txt", "x");
    EXPECT_EQ(Run(), kExitProblems);
    const auto lines = ErrorLines();
    // Four elements share the bad URL, but it is reported in a single line. The second line
    // belongs to the file whose own name is at fault; the files with ASCII names get none.
    ASSERT_EQ(lines.size(), 2u) << m_errors.str();
    EXPECT_EQ(lines[0],
              "tarnvel: warning: the URL http://例//upd/ that every element's URL "
              "starts with has characters that the encoding lacks; they were written "
              "as \"?\"");
    EXPECT_EQ(lines[1], "tarnvel: warning: " + Utf8FromWide(m_tree.Path(L"upd/说明.txt")) +
                            ": characters that the encoding lacks were written as \"?\"");
    // The URL is joined to the root name with a slash even though it ends in one, hence the two
    // slashes, and the lost character is replaced by one question mark. The same prefix is quoted
    // in the warning, but with the character still intact.
    EXPECT_EQ(FirstUrl(), "http://?//upd/readme.txt");
    // A root name that the encoding lacks is the same for every URL too.
    m_options.url = L"http://h";
    m_tree.WriteFile(L"更新/a.txt", "a");
    m_options.folders = {m_tree.Path(L"更新")};
    EXPECT_EQ(Run(), kExitProblems);
    EXPECT_EQ(ErrorLines(), (std::vector<std::string>{
                                "tarnvel: warning: the URL http://h/更新/ that every element's "
                                "URL starts with has characters that the encoding lacks; they "
                                "were written as \"?\""}));
}

// The warning for an output folder inside an added folder.
std::string InsideWarning(const std::wstring& output, const std::wstring& folder) {
    // The text ends with a newline because it is compared with the whole error stream, which also
    // rules out a second warning. Both paths are expected as the options gave them, so a warning
    // about a link names the link and not its target.
    return "tarnvel: warning: the output folder " + Utf8FromWide(output) +
           " lies in the added folder " + Utf8FromWide(folder) +
           ": the files that a save writes there are left out of the catalogue, but every "
           "other file there is catalogued as a file of the tree; give an output folder "
           "outside it (-o), or leave it out with --exclude\n";
}

// The output folder is found inside an added folder by identity: through a link to it, a
// link to the added folder or a bind mount too; and not when an exclude leaves it out.
TEST_F(WriteCommandTest, OutputFolderInsideAnAddedFolderIsWarnedAboutByIdentity) {
    const std::wstring upd = m_tree.Path(L"upd");
    const std::wstring inside = m_tree.Path(L"upd/app/out");
    struct Case {
        std::string name;
        std::wstring output;
        std::wstring folder;
        std::vector<std::wstring> excludes;
        bool warned;
    };
    // "beside it" has a path that begins with the same letters as the added folder, upd2 against
    // upd, so a comparison of the bare text would take it for a folder inside. The exclude rows
    // show that a pattern silences the warning only when it covers the output folder or a folder
    // above it.
    std::vector<Case> cases = {
        {"inside", inside, upd, {}, true},
        {"the added folder", upd, upd, {}, true},
        {"beside it", m_tree.Path(L"upd2"), upd, {}, false},
        {"outside", m_tree.Path(L"out"), upd, {}, false},
        {"excluded", inside, upd, {L"out/"}, false},
        {"below an excluded folder", inside, upd, {L"/app"}, false},
        {"excluded elsewhere", inside, upd, {L"games/"}, true},
    };
    // The folder has to exist before a link to it can be made and before its identity can be
    // compared.
    std::filesystem::create_directories(FsPath(inside));
    if (testing_support::MakeDirectoryLink(inside, m_tree.Path(L"to-out")) &&
        testing_support::MakeDirectoryLink(upd, m_tree.Path(L"to-upd"))) {
        cases.push_back({"a link to it", m_tree.Path(L"to-out"), upd, {}, true});
        cases.push_back({"a link to the added folder", inside, m_tree.Path(L"to-upd"), {}, true});
    }
    // The mount lasts as long as this object, so it is held in a variable of the test until the
    // loop is over. Where mounting is not allowed, the case is not added and the others still run.
    const auto mount = testing_support::ScopedMount::Bind(upd, m_tree.MakeDir(L"mounted"));
    if (mount->Mounted()) {
        cases.push_back({"a bind mount", m_tree.Path(L"mounted/app/out"), upd, {}, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_options.outputFolder = c.output;
        m_options.folders = {c.folder};
        m_options.excludes.patterns = c.excludes;
        const int code = Run();
        // The warning alone must not change the exit code: a script that writes into the tree on
        // purpose still sees success.
        EXPECT_TRUE(code == kExitSuccess) << m_errors.str();
        EXPECT_EQ(m_errors.str(), c.warned ? InsideWarning(c.output, c.folder) : "");
    }
}

// What a run writes is never catalogued by the next: the manifests, the version file, the
// lock and the cache, inside the tree or reached from it by a link or a bind mount.
TEST_F(WriteCommandTest, OwnFilesInsideTheTreeAreLeftOutOfTheManifests) {
    struct Case {
        std::string name;
        std::wstring output;
        std::wstring cache;
    };
    std::vector<Case> cases = {
        {"inside", m_tree.Path(L"upd/app/out"), m_tree.Path(L"upd/tarnvel.cache")},
        {"the added folder", m_tree.Path(L"upd"), m_tree.Path(L"upd/app/tarnvel.cache")},
    };
    const std::wstring elsewhere = m_tree.MakeDir(L"elsewhere");
    if (testing_support::MakeDirectoryLink(elsewhere, m_tree.Path(L"upd/link"))) {
        cases.push_back({"through a link", elsewhere + kPathSeparator + L"out",
                         elsewhere + kPathSeparator + L"tarnvel.cache"});
    }
    const std::wstring bound = m_tree.MakeDir(L"bound");
    const auto mount = testing_support::ScopedMount::Bind(bound, m_tree.MakeDir(L"upd/mnt"));
    if (mount->Mounted()) {
        cases.push_back({"through a bind mount", bound + L"/out", bound + L"/tarnvel.cache"});
    }
    // Writing outside the tree first gives the list that each case must reproduce. It is made
    // after the link and the mount are in place, so that their folders are part of the tree in
    // both. Its folder is then removed, as only the list is needed.
    m_options.outputFolder = m_tree.Path(L"clean");
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const std::vector<std::string> clean = ManifestFilesIn(m_tree.Path(L"clean"));
    std::filesystem::remove_all(FsPath(m_tree.Path(L"clean")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_options.outputFolder = c.output;
        m_options.cacheFile = c.cache;
        // The second run finds the first one's files, the third the second one's.
        for (int run = 0; run < 3; ++run) {
            // Only a failure stops the test, because then there would be no manifests to compare.
            // The comparison after it judges the rest.
            ASSERT_NE(Run(), kExitFailure) << m_errors.str();
            EXPECT_EQ(ManifestFilesIn(c.output), clean) << run;
        }
        // A later case writes elsewhere, so manifests left here would be catalogued as ordinary
        // files of the tree and spoil its list. They are picked out by name because in one case
        // the output folder is the added folder itself, where readme.txt has to stay.
        for (const auto& item : std::filesystem::directory_iterator(FsPath(c.output))) {
            const std::string name = item.path().filename().string();
            if (name == "LuaGameVersion.ini" || name == ".tarnvel-lock" ||
                item.path().extension() == ".json") {
                std::filesystem::remove(item.path());
            }
        }
        std::filesystem::remove(FsPath(c.cache));
    }
}

TEST_F(WriteCommandTest, WhatTheScanLeftOutIsNamedWithItsReason) {
    // A file one level further down shows that a folder that cannot be listed takes its whole
    // subtree with it, while only the folder itself is named: the case still expects a single
    // error line.
    m_tree.WriteFile(L"upd/app/games/cards/more/deal.lua", "d");
    const std::wstring unlisted = m_tree.Path(L"upd/app/games/cards");
    const std::wstring vanishing = m_tree.Path(L"upd/readme.txt");
    const struct {
        const char* name;
        FaultHook hook;
        std::string path;
        std::string reason;
        std::vector<std::string> written;
    } kCases[] = {
        {"folder that cannot be listed",
         [&](FileOperation operation, const std::wstring& path) {
             // The path of a folder being listed arrives with a separator at its end. Without
             // adding one here the comparison would never match, and the run would succeed.
             return operation == FileOperation::Enumerate && path == unlisted + kPathSeparator
                        ? ERROR_ACCESS_DENIED
                        : DWORD{0};
         },
         Utf8FromWide(unlisted),
         "the folder cannot be listed: " + SystemText(ERROR_ACCESS_DENIED),
         {"app/games/chess/main.lua", "readme.txt"}},
        {"folder removed during the scan",
         [&](FileOperation operation, const std::wstring& path) {
             // The hook deletes the folder and then lets the operation go on, so the error comes
             // from the system itself and not from the hook. The folder has already been found by
             // its parent's listing at that moment.
             if (operation == FileOperation::Enumerate && path == unlisted + kPathSeparator) {
                 std::filesystem::remove_all(FsPath(unlisted));
             }
             return DWORD{0};
         },
         Utf8FromWide(unlisted),
         "the folder cannot be listed: " + SystemText(ERROR_PATH_NOT_FOUND),
         {"app/games/chess/main.lua", "readme.txt"}},
        {"file removed before it is measured",
         [&](FileOperation operation, const std::wstring& path) {
             // The file was seen by the scan and goes just before it is opened for measuring.
             // Unlike a file that is locked, it gets no element, because there is nothing left to
             // publish.
             if (operation == FileOperation::Open && path == vanishing) {
                 std::filesystem::remove(FsPath(vanishing));
             }
             return DWORD{0};
         },
         Utf8FromWide(vanishing),
         "it cannot be measured: " + SystemText(ERROR_FILE_NOT_FOUND),
         {"app/games/cards/more/deal.lua", "app/games/cards/rules.txt",
          "app/games/chess/main.lua"}},
    };
    for (const auto& c : kCases) {
        // Two of the hooks delete files for real, so the tree is put back before each case. The
        // output folder is removed as well, which makes the manifests found afterwards this run's
        // own.
        m_tree.WriteFile(L"upd/readme.txt", "abc");
        m_tree.WriteFile(L"upd/app/games/cards/rules.txt", "");
        m_tree.WriteFile(L"upd/app/games/cards/more/deal.lua", "d");
        std::filesystem::remove_all(FsPath(m_tree.Path(L"out")));
        int code;
        {
            testing_support::ScopedFaultHook hook(c.hook);
            code = Run();
        }
        EXPECT_EQ(code, kExitProblems) << c.name;
        EXPECT_EQ(ErrorLines().size(), 1u) << c.name << ": " << m_errors.str();
        EXPECT_TRUE(HasErrorLine({"tarnvel: skipped " + c.path + ": ", c.reason}))
            << c.name << ": " << m_errors.str();
        EXPECT_EQ(ManifestFiles(), c.written) << c.name;
    }
}

#ifndef _WIN32
TEST_F(WriteCommandTest, LinuxHostileTreeWritesEveryRegularFileOnceAndNamesTheRest) {
    // Names with bytes that JSON, the message lines and the terminal must not be broken by.
    const std::vector<std::string> kNames = {
        "quote\"d.txt",
        "back\\slash.txt",
        "new\nline.txt",
        "ctl\x01\x1b[31m.txt",
    };
    for (const std::string& name : kNames) {
        // The name doubles as the content, so each file differs from the others. The names hold a
        // quote, a backslash, a newline and a terminal escape sequence, and each must come back
        // unchanged when the manifest is parsed.
        m_tree.WriteFile(L"upd/odd/" + WideFromUtf8(name), name);
    }
    m_tree.WriteFile(L"outside/shared/s.txt", "s");
    const auto native = [&](const wchar_t* relative) {
        return Utf8FromWide(m_tree.Path(relative));
    };
    ASSERT_EQ(mkfifo(native(L"upd/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mknod(native(L"upd/socket").c_str(), S_IFSOCK | 0600, 0), 0);
    ASSERT_EQ(symlink("nowhere", native(L"upd/dangling").c_str()), 0);
    ASSERT_EQ(symlink("self", native(L"upd/self").c_str()), 0);
    // This link leads from upd/odd back to upd, so following it would walk the same tree again
    // without end. It is expected to be skipped with a warning, while the next link, to a folder
    // outside the tree, is followed and its file catalogued under the link's name.
    ASSERT_EQ(symlink("..", native(L"upd/odd/up").c_str()), 0);
    ASSERT_EQ(symlink(native(L"outside").c_str(), native(L"upd/linked").c_str()), 0);

    // The code is the one for problems because of the two links that cannot be measured. The pipe,
    // the socket and the link back up are warnings, which by themselves leave the code at success,
    // as the next test shows.
    EXPECT_EQ(Run(), kExitProblems) << m_errors.str();

    std::vector<std::string> expected = {"app/games/cards/rules.txt", "app/games/chess/main.lua",
                                         "linked/shared/s.txt", "readme.txt"};
    for (const std::string& name : kNames) {
        expected.push_back("odd/" + name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ManifestFiles(), expected);

    // One line each, the control characters of a name shown as escapes.
    const auto path = [&](const wchar_t* relative) { return Utf8FromWide(m_tree.Path(relative)); };
    EXPECT_TRUE(HasErrorLine({"warning: skipped " + path(L"upd/pipe") + ": not a regular file"}));
    EXPECT_TRUE(HasErrorLine({"warning: skipped " + path(L"upd/socket") + ": not a regular file"}));
    EXPECT_TRUE(HasErrorLine({"warning: skipped " + path(L"upd/odd/up") + ": a link to a folder"}));
    EXPECT_TRUE(HasErrorLine({"skipped " + path(L"upd/dangling") +
                              ": it cannot be measured: " + SystemText(ERROR_FILE_NOT_FOUND)}));
    EXPECT_TRUE(HasErrorLine({"skipped " + path(L"upd/self") + ": it cannot be measured: " +
                              SystemText(ERROR_CANT_RESOLVE_FILENAME)}));
    // Three warnings and two problems make five. The regular files with odd names are catalogued
    // without a message, and no name may break a message into more lines.
    EXPECT_EQ(ErrorLines().size(), 5u) << m_errors.str();
    for (const std::string& line : ErrorLines()) {
        EXPECT_TRUE(line.starts_with("tarnvel: ")) << line;
    }
}

TEST_F(WriteCommandTest, LinuxWarningsAloneKeepTheSuccessCode) {
    const auto native = [&](const wchar_t* relative) {
        return Utf8FromWide(m_tree.Path(relative));
    };
    ASSERT_EQ(mkfifo(native(L"upd/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("..", native(L"upd/app/back").c_str()), 0);
    EXPECT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_EQ(ErrorLines().size(), 2u) << m_errors.str();
    EXPECT_EQ(ManifestFiles(),
              (std::vector<std::string>{"app/games/cards/rules.txt", "app/games/chess/main.lua",
                                        "readme.txt"}));
}

TEST_F(WriteCommandTest, LinuxNameThatIsNotUtf8IsCataloguedAndRefusedUnlessLossy) {
    m_tree.WriteFile(WideFromUtf8("upd/bad\xff.txt"), "x");
    EXPECT_EQ(Run(), kExitFailure) << m_errors.str();
    // The byte that is not UTF-8 is shown as the four characters \xFF, so the message itself stays
    // valid UTF-8.
    EXPECT_TRUE(HasErrorLine({Utf8FromWide(m_tree.Path(L"upd/bad")) + "\\xFF.txt: its name"}))
        << m_errors.str();
    // The refused save may leave the folder absent or without manifests. Existence is tested first
    // because listing a folder that does not exist throws.
    EXPECT_FALSE(OutputExists() && !ManifestFiles().empty());
    m_options.lossy = true;
    EXPECT_EQ(Run(), kExitProblems) << m_errors.str();
    EXPECT_TRUE(HasErrorLine({"warning: " + Utf8FromWide(m_tree.Path(L"upd/bad")) + "\\xFF.txt"}))
        << m_errors.str();
    EXPECT_EQ(ManifestFiles().size(), 4u);
}

// The lock needs no write access to its file: one that another user's killed save left
// (owned by that user, mode 0644) locks nothing for the next writer.
TEST_F(WriteCommandTest, LockFileLeftByAnotherUserDoesNotShutTheNextWriterOut) {
    const std::wstring lock = m_tree.WriteFile(L"out/.tarnvel-lock", "");
    testing_support::OpenToEveryone(m_tree.Root());
    // The mode is set after the whole tree has been opened up, so that whatever that step did to
    // the lock file does not count: the other user can read it but not write it.
    ASSERT_EQ(chmod(Utf8FromWide(lock).c_str(), 0644), 0);
    m_options.waitSeconds = 1;
    std::string whyNot;
    const auto result = testing_support::RunAsOtherUser(
        m_tree.Root(),
        [&] {
            std::ostringstream output;
            std::ostringstream errors;
            // The callback has streams of its own and hands back a single string: the exit code, a
            // space, then the error text. A clean run therefore gives the code followed by a lone
            // space, which is what is compared below.
            return std::to_string(RunWrite(m_options, output, errors)) + " " + errors.str();
        },
        &whyNot);
    if (!result) {
        GTEST_SKIP() << whyNot;
    }
    EXPECT_EQ(*result, std::to_string(kExitSuccess) + " ");
    EXPECT_EQ(ManifestFiles().size(), 3u);
}
#endif

// A second writer of the folder waits, says so once, and gives up with the folder as it was.
TEST_F(WriteCommandTest, WriterThatFindsTheFolderLockedWaitsThenLeavesItAlone) {
    m_tree.WriteFile(L"out/0.json", "previous");
    CFolderLock other;
    // The lock is held by this same process through a separate object, so the command has to treat
    // it as another writer's. One second of waiting is enough to see the message and the giving up
    // without slowing the tests.
    ASSERT_EQ(other.TryAcquire(m_tree.Path(L"out/.tarnvel-lock")), CFolderLock::acquired);
    m_options.waitSeconds = 1;
    EXPECT_EQ(Run(), kExitFailure);
    const auto lines = ErrorLines();
    ASSERT_EQ(lines.size(), 3u) << m_errors.str();
    EXPECT_NE(lines[0].find("waiting for another writer of " + Utf8FromWide(m_tree.Path(L"out")) +
                            " (up to 1 s)"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(
        lines[1].find(".tarnvel-lock: another save into this folder still held the lock after 1 s"),
        std::string::npos)
        << lines[1];
    EXPECT_NE(
        lines[2].find("nothing was saved; " + Utf8FromWide(m_tree.Path(L"out")) + " is as it was"),
        std::string::npos)
        << lines[2];
    EXPECT_EQ(Written(L"0.json"), "previous");
    other.Release();
    // Run again with the same options, the command succeeds as soon as the lock is free, so the
    // attempt that gave up left nothing behind that blocks a later one.
    EXPECT_EQ(Run(), kExitSuccess) << m_errors.str();
}

// What a killed save left is repaired by the next write, which says so.
TEST_F(WriteCommandTest, WriteAfterAKilledSaveRepairsTheFolderAndWarns) {
    // Builds what a save leaves when it is killed while staging: the old manifest still in place,
    // a new one under a temporary name, and a journal with the same run id. Undoing it means
    // deleting the staged file, which is the "1 file removed" in the warning; the journal goes too
    // but is not counted.
    m_tree.WriteFile(L"out/0.json", "previous");
    m_tree.WriteFile(L"out/0.json.tarnvel-00000bad00000bad.new", "half");
    m_tree.WriteFile(L"out/.tarnvel-journal",
                     "tarnvel-journal 1\nrun 00000bad00000bad\nstate staging\n");
    EXPECT_EQ(Run(), kExitSuccess) << m_errors.str();
    EXPECT_NE(m_errors.str().find("warning: " + Utf8FromWide(m_tree.Path(L"out")) +
                                  ": undid an interrupted earlier save (run 00000bad00000bad): "
                                  "1 file removed"),
              std::string::npos)
        << m_errors.str();
    EXPECT_FALSE(std::filesystem::exists(FsPath(m_tree.Path(L"out/.tarnvel-journal"))));
    EXPECT_FALSE(
        std::filesystem::exists(FsPath(m_tree.Path(L"out/0.json.tarnvel-00000bad00000bad.new"))));
}

// A save that the disk cannot hold names the manifest it could not write and the output
// folder, and ends with what the folder holds: its previous manifests, untouched. The disk
// is filled by a fault in both builds, and by a small file system where the test may mount
// one.
TEST_F(WriteCommandTest, ADiskFullSaveNamesTheTargetAndEndsWithTheFolderState) {
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const std::wstring out = m_tree.Path(L"out");
    const std::string before = Written(L"0.json") + Written(L"LuaGameVersion.ini");
    m_tree.WriteFile(L"upd/more.txt", "more");
    {
        testing_support::ScopedFaultHook hook(
            [](FileOperation operation, const std::wstring& path) -> DWORD {
                // New manifests are written under a name such as 0.json.tarnvel-....new before
                // they take their place. Matching the start of the last component hits only that
                // manifest's temporary file, while the message must still name 0.json.
                return operation == FileOperation::Write &&
                               GetLastComponent(path).starts_with(L"0.json.")
                           ? DWORD{ERROR_DISK_FULL}
                           : DWORD{0};
            });
        EXPECT_EQ(Run(), kExitFailure);
    }
    EXPECT_EQ(ErrorLines(),
              (std::vector<std::string>{
                  "tarnvel: " + Utf8FromWide(out) + Utf8FromWide(std::wstring(1, kPathSeparator)) +
                      "0.json: not written: " + SystemText(ERROR_DISK_FULL),
                  "tarnvel: nothing was saved; " + Utf8FromWide(out) + " is as it was"}));
    EXPECT_EQ(Written(L"0.json") + Written(L"LuaGameVersion.ini"), before);
    EXPECT_EQ(m_output.str(), "");
    // A file system of 32 KiB, which holds the first save and not the second.
    const std::wstring small = m_tree.MakeDir(L"small");
    const auto mount = testing_support::ScopedMount::Small(small, 32 << 10);
    if (!mount->Mounted()) {
        // Windows has no mounts: the fault above stands for the full disk there.
        if (!kOnWindows) {
            GTEST_SKIP() << "no small file system can be mounted here";
        }
        return;
    }
    m_options.outputFolder = small;
    std::filesystem::remove(FsPath(m_tree.Path(L"upd/more.txt")));
    ASSERT_EQ(Run(), kExitSuccess) << m_errors.str();
    const std::string first = ReadFileBytes(small + kPathSeparator + L"0.json");
    // The second save is sure to be too large. The 400 names come to 12,290 bytes and stand twice
    // in each element, as the file name and at the end of the URL: 24,580. The URLs' beginnings
    // add 6,800 and the local folders 2,000, which makes 33,380 bytes before any key or digest,
    // against 32,768 for the whole file system.
    for (int i = 0; i < 400; ++i) {
        m_tree.WriteFile(L"upd/many/a-file-with-a-long-name-" + std::to_wstring(i) + L".txt", "x");
    }
    EXPECT_EQ(Run(), kExitFailure);
    const std::vector<std::string> lines = ErrorLines();
    ASSERT_EQ(lines.size(), 2u) << m_errors.str();
    EXPECT_TRUE(lines[0].starts_with("tarnvel: " + Utf8FromWide(small) + "/")) << lines[0];
    // Only the end of the line is compared, since it does not matter which manifest meets the full
    // disk first. The next check makes sure that the message gives the manifest's own name and not
    // the temporary one.
    EXPECT_TRUE(lines[0].ends_with(".json: not written: " + SystemText(ERROR_DISK_FULL)))
        << lines[0];
    EXPECT_EQ(lines[0].find(".tarnvel-"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "tarnvel: nothing was saved; " + Utf8FromWide(small) + " is as it was");
    EXPECT_EQ(ReadFileBytes(small + kPathSeparator + L"0.json"), first);
}

}  // namespace
