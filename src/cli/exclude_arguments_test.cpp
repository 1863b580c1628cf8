/*
 * Builds a tree of files with litter among them and runs `write`, `check` and `list` on it with
 * the same exclude patterns. Each case names the files that must be missing and the counts the
 * summary must show; the manifests written and the JSON listed are then read back as sets of paths
 * and compared with the rest of the tree. `check` reads the folder that `write` has just filled,
 * so the order of the runs matters. Further tests cover runs without patterns, with differing
 * patterns and with malformed ones.
 */
#include "cli/exclude_arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "cli/write_command.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::TempTree;

#ifdef _WIN32
// Patterns match without regard to case on Windows, so "thumbs.DB" finds both Thumbs.db files
// there and none elsewhere.
constexpr bool kFoldsCase = true;
#else
constexpr bool kFoldsCase = false;
#endif

// An update tree with the litter that must not reach clients.
const char* const kTreeFiles[] = {
    "readme.txt",
    "Thumbs.db",
    ".svn/entries",
    ".svn/pristine/ab/abc.svn-base",
    "app/launcher.lua",
    "app/Thumbs.db",
    "app/build/keep.txt",
    "app/games/chess/main.lua",
    "app/games/chess/.svn/entries",
    "app/games/chess/res/board.txt",
    "app/games/chess/res/board.txt.bak",
    "app/games/象棋/主 程序.lua",
    "app/games/象棋/棋谱 1.txt",
    "app/games/象棋/tmp/cache.dat",
    "说明 文件.txt",
    "build/obj/x.o",
};

struct ExcludeCase {
    std::vector<std::string> patterns;
    // The files that are not written: excluded, or below an excluded folder.
    std::set<std::string> missing;
    // Counts the files that a pattern matched themselves. Those below an excluded folder are never
    // walked, so they are in `missing` but not in this number.
    std::size_t excludedFiles;
    // Counts the folders at which the walk stopped, not the folders inside them.
    std::size_t excludedFolders;
};

// The first case shows how the numbers differ: ".svn/" loses three files, yet counts 0 files and 2
// folders. A leading slash ties a pattern to the top, so "/build/" leaves app/build alone while
// "build/" takes both. With "!" a later pattern brings back what an earlier one excluded, as it
// does for the chess folder.
const ExcludeCase kCases[] = {
    {{".svn/"},
     {".svn/entries", ".svn/pristine/ab/abc.svn-base", "app/games/chess/.svn/entries"},
     0,
     2},
    {{"Thumbs.db"}, {"Thumbs.db", "app/Thumbs.db"}, 2, 0},
    {{"thumbs.DB"},
     kFoldsCase ? std::set<std::string>{"Thumbs.db", "app/Thumbs.db"} : std::set<std::string>{},
     kFoldsCase ? 2u : 0u,
     0},
    {{"*.bak"}, {"app/games/chess/res/board.txt.bak"}, 1, 0},
    {{"/build/"}, {"build/obj/x.o"}, 0, 1},
    {{"build/"}, {"build/obj/x.o", "app/build/keep.txt"}, 0, 2},
    {{"app/games/象棋/tmp"}, {"app/games/象棋/tmp/cache.dat"}, 0, 1},
    {{"**/res/*.txt"}, {"app/games/chess/res/board.txt"}, 1, 0},
    {{"说明 文件.txt"}, {"说明 文件.txt"}, 1, 0},
    {{"app/games/*/", "!app/games/chess/"},
     {"app/games/象棋/主 程序.lua", "app/games/象棋/棋谱 1.txt", "app/games/象棋/tmp/cache.dat"},
     0,
     1},
    {{"*.lua", "!主 程序.lua"}, {"app/launcher.lua", "app/games/chess/main.lua"}, 2, 0},
    {{"app/**/entries"}, {"app/games/chess/.svn/entries"}, 1, 0},
    {{"[Tt]humbs.db", ".svn/", "*.bak", "棋谱 ?.txt"},
     {"Thumbs.db", "app/Thumbs.db", ".svn/entries", ".svn/pristine/ab/abc.svn-base",
      "app/games/chess/.svn/entries", "app/games/chess/res/board.txt.bak",
      "app/games/象棋/棋谱 1.txt"},
     4,
     2},
};

class ExcludeArgumentsTest : public testing::Test {
  protected:
    ExcludeArgumentsTest() {
        for (const char* file : kTreeFiles) {
            // Each file holds its own path as content, so no two are alike.
            m_tree.WriteFile(L"upd/" + WideFromUtf8(file), file);
        }
    }

    int Run(const std::string& command, const std::vector<std::string>& more) {
        std::vector<std::string> arguments = {
            "tarnvel", command, Utf8FromWide(m_tree.Path(L"upd")), "--no-progress", "-j", "2"};
        // `write` and `check` share the folder out and its encoding, while `list` takes neither
        // and is asked for JSON, so that its paths can be read back.
        if (command != "list") {
            arguments.insert(arguments.end(),
                             {"-o", Utf8FromWide(m_tree.Path(L"out")), "--encoding", "UTF-8"});
        } else {
            arguments.insert(arguments.end(), {"--format", "json"});
        }
        arguments.insert(arguments.end(), more.begin(), more.end());
        m_output.str("");
        m_errors.str("");
        return RunCommandLine(arguments, m_output, m_errors, false);
    }

    // The paths (LocalPath and FileName) that the manifests in out/ list.
    std::set<std::string> Written() const {
        std::set<std::string> paths;
        for (const auto& item : std::filesystem::directory_iterator(FsPath(m_tree.Path(L"out")))) {
            // The folder also holds the version file, which is not JSON and would make the parser
            // throw.
            if (item.path().extension() != ".json") {
                continue;
            }
            // u8string gives char8_t, which a std::string does not take directly, so the bytes are
            // copied one by one. Going through UTF-8 keeps names such as 象棋.json intact on each
            // platform.
            const auto name = item.path().filename().u8string();
            const std::string bytes = testing_support::ReadFileBytes(
                m_tree.Path(L"out/" + WideFromUtf8(std::string(name.begin(), name.end()))));
            const nlohmann::json manifest = nlohmann::json::parse(bytes);
            for (const auto& element : manifest.at("FileList")) {
                paths.insert(element.at("LocalPath").get<std::string>() +
                             element.at("FileName").get<std::string>());
            }
        }
        return paths;
    }

    TempTree m_tree;
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

std::string Joined(const std::vector<std::string>& patterns) {
    std::string text;
    for (const std::string& pattern : patterns) {
        text += pattern + " ";
    }
    return text;
}

// Each case through --exclude and through --exclude-from: what write writes, what list
// lists, and check finding nothing missing with the same patterns.
TEST_F(ExcludeArgumentsTest, WriteListAndCheckLeaveOutWhatThePatternsMatch) {
    for (const ExcludeCase& c : kCases) {
        SCOPED_TRACE(Joined(c.patterns));
        // What is not in `missing` must be written, so a pattern that excludes too much fails just
        // like one that excludes too little.
        std::set<std::string> expected;
        for (const char* file : kTreeFiles) {
            if (!c.missing.contains(file)) {
                expected.insert(file);
            }
        }
        std::vector<std::string> options;
        for (const std::string& pattern : c.patterns) {
            options.insert(options.end(), {"--exclude", pattern});
        }
        // The byte-order mark, the comment and the blank line must all be skipped. If one of them
        // counted as a pattern, the results would differ from those of --exclude.
        std::string file = "\xEF\xBB\xBF# the patterns of the case\r\n\r\n";
        for (const std::string& pattern : c.patterns) {
            file += pattern + "\r\n";
        }
        m_tree.WriteFile(L"patterns.txt", file);
        const std::vector<std::string> fromFile = {"--exclude-from",
                                                   Utf8FromWide(m_tree.Path(L"patterns.txt"))};
        const std::string summary =
            "Excluded: " + DescribeExcluded(c.excludedFiles, c.excludedFolders) + "\n";
        for (const auto& given : {options, fromFile}) {
            // Manifests of an earlier run would otherwise be read by Written along with the new
            // ones.
            std::filesystem::remove_all(FsPath(m_tree.Path(L"out")));
            ASSERT_EQ(Run("write", given), kExitSuccess) << m_errors.str();
            EXPECT_EQ(m_errors.str(), "");
            EXPECT_EQ(Written(), expected);
            // The summary must be the very first thing printed.
            EXPECT_EQ(m_output.str().rfind(summary, 0), 0u) << m_output.str();

            // Uses the folder just written, with the same patterns. An excluded file that `check`
            // still walked would be reported as listed by no manifest.
            EXPECT_EQ(Run("check", given), kExitSuccess) << m_output.str() << m_errors.str();
            EXPECT_NE(m_output.str().find(summary + "No differences"), std::string::npos)
                << m_output.str();

            ASSERT_EQ(Run("list", given), kExitSuccess) << m_errors.str();
            // For `list` the summary goes to stderr, in lower case and with the program's prefix,
            // so that the output stays valid JSON.
            EXPECT_EQ(m_errors.str(),
                      "tarnvel: excluded: " + DescribeExcluded(c.excludedFiles, c.excludedFolders) +
                          "\n");
            std::set<std::string> listed;
            const std::string root = Utf8FromWide(m_tree.Path(L"upd")) + "/";
            for (const auto& row : nlohmann::json::parse(m_output.str())) {
                // Cuts off the folder and its slash, which leaves a path relative to the tree as
                // in kTreeFiles.
                std::string path = row.at("path").get<std::string>().substr(root.size());
                // Paths may come with backslashes on Windows, while the expected ones have
                // slashes.
                std::replace(path.begin(), path.end(), '\\', '/');
                listed.insert(path);
            }
            EXPECT_EQ(listed, expected);
        }
    }
}

TEST_F(ExcludeArgumentsTest, WithoutPatternsNothingIsExcludedOrSaid) {
    ASSERT_EQ(Run("write", {}), kExitSuccess) << m_errors.str();
    EXPECT_EQ(Written().size(), std::size(kTreeFiles));
    EXPECT_EQ(m_output.str().find("Excluded"), std::string::npos) << m_output.str();
}

// A check with fewer patterns than the write finds the excluded files missing, so that the
// patterns really went into the catalogue of each.
TEST_F(ExcludeArgumentsTest, CheckWithOtherPatternsFindsTheDifference) {
    ASSERT_EQ(Run("write", {"--exclude", "*.bak"}), kExitSuccess) << m_errors.str();
    // The file left out by the write is still in the tree, and without the pattern `check` walks
    // it and finds no manifest entry for it.
    EXPECT_EQ(Run("check", {}), kExitProblems) << m_output.str();
    EXPECT_NE(m_output.str().find("app/games/chess/res/board.txt.bak: no manifest lists it"),
              std::string::npos)
        << m_output.str();
}

TEST_F(ExcludeArgumentsTest, MalformedPatternOrUnreadableFileStopsTheCommand) {
    m_tree.WriteFile(L"bad.txt", "*.bak\n# fine\nlitter[\n");
    const std::string bad = Utf8FromWide(m_tree.Path(L"bad.txt"));
    const std::string gone = Utf8FromWide(m_tree.Path(L"gone.txt"));
    const struct {
        std::vector<std::string> options;
        std::string message;
    } kCases[] = {
        {{"--exclude", "*.txt", "--exclude", "a[b"},
         "tarnvel: the exclude pattern \"a[b\" is malformed: the \"[\" in \"a[b\" is not closed "
         "by a \"]\"\n"},
        {{"--exclude", ""},
         "tarnvel: the exclude pattern \"\" is malformed: an empty pattern "
         "matches nothing\n"},
        {{"--exclude-from", bad},
         "tarnvel: the exclude file " + bad +
             ", line 3: the pattern \"litter[\" is malformed: the \"[\" in \"litter[\" is not "
             "closed by a \"]\"\n"},
    };
    for (const auto& c : kCases) {
        for (const char* command : {"write", "check", "list"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(Run(command, c.options), kExitFailure);
            EXPECT_EQ(m_errors.str(), c.message);
            EXPECT_EQ(m_output.str(), "");
            // A bad pattern must stop `write` before it creates the folder.
            EXPECT_FALSE(std::filesystem::exists(FsPath(m_tree.Path(L"out"))));
        }
    }
    EXPECT_EQ(Run("write", {"--exclude-from", gone}), kExitFailure);
    // What follows is the system's own text, which varies with platform and language, so just the
    // beginning is compared.
    EXPECT_EQ(m_errors.str().rfind("tarnvel: cannot read the exclude file " + gone + ": ", 0), 0u)
        << m_errors.str();
    EXPECT_FALSE(std::filesystem::exists(FsPath(m_tree.Path(L"out"))));
}

}  // namespace
