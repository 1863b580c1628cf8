#include "cli/cache_arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include "catalog/digest_cache_table.h"
#include "cli/list_command.h"
#include "cli/write_command.h"
#include "framework/fault_injection.h"
#include "framework/file.h"
#include "framework/path.h"
#include "framework/text.h"
#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::ReadFileBytes;
using testing_support::ScopedFaultHook;
using testing_support::TempTree;
using testing_support::TestDataPath;

// The files of every case's tree, before its change.
const std::map<std::wstring, std::string> kTreeFiles = {
    {L"readme.txt", "readme"},
    {L"app/games/chess/main.lua", "print(1)"},
    {L"app/games/chess/board.lua", "board"},
    {L"app/games/cards/rules.txt", "rules!"},
    {L"app/games/cards/deck.txt", "deck"},
    {L"app/games/x/same.txt", "xxxx"},
    {L"app/games/y/same.txt", "yyyy"},
    {L"app/empty.txt", ""},
};
// Besides them, bin/versioned.dll: a version is remembered too.
const std::size_t kTreeSize = kTreeFiles.size() + 1;

// Every file of a folder, by name, with its bytes.
std::map<std::wstring, std::string> ReadFolder(const std::wstring& folder) {
    std::map<std::wstring, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(FsPath(folder))) {
        const std::wstring name = WideFromUtf8(item.path().filename().string());
        files[name] = ReadFileBytes(folder + kPathSeparator + name);
    }
    return files;
}

// What a run printed of its cache use.
struct CacheUse {
    std::size_t fromCache = 0;
    std::size_t read = 0;
    bool operator==(const CacheUse&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CacheUse& use) {
    return out << use.fromCache << " from the cache, " << use.read << " read";
}

// The trees, made once and left to age until no file of theirs is racy any more: each case
// takes one of its own.
class CacheTest : public testing::Test {
  public:
    static void SetUpTestSuite() {
        s_tree = new TempTree();
        std::vector<std::wstring> files;
        for (int i = 0; i < kTrees; ++i) {
            const std::wstring upd = L"t" + std::to_wstring(i) + L"/upd/";
            for (const auto& [name, content] : kTreeFiles) {
                files.push_back(s_tree->WriteFile(upd + name, content));
            }
            files.push_back(s_tree->WriteFile(upd + L"bin/versioned.dll",
                                              ReadFileBytes(TestDataPath(L"versioned.dll"))));
            // The two same.txt files carry one write time, so that only their identities
            // tell them apart.
            const auto time = std::filesystem::last_write_time(FsPath(files[files.size() - 4]));
            std::filesystem::last_write_time(FsPath(files[files.size() - 3]), time);
        }
        for (const std::wstring& file : files) {
            WaitUntilSettled(file);
        }
    }
    static void TearDownTestSuite() {
        delete s_tree;
        s_tree = nullptr;
    }

    // Waits until the times of `file` are safely older than now.
    static void WaitUntilSettled(const std::wstring& file) {
        CFileStamp stamp;
        std::int64_t resolution = 0;
        ASSERT_TRUE(ReadFileStamp(file, &stamp, &resolution));
        while (!IsSafelyOlder(stamp, resolution, GetFileStampNow())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Takes the next tree of its own for the test.
    void TakeTree() {
        ASSERT_LT(s_next, kTrees);
        m_root = s_tree->Path(L"t" + std::to_wstring(s_next++));
        m_cache = m_root + kPathSeparator + L"digest.cache";
    }

    std::wstring Path(std::wstring_view relative) const {
        std::wstring path = m_root + kPathSeparator + std::wstring(relative);
        std::replace(path.begin(), path.end(), L'/', kPathSeparator);
        return path;
    }

    // Runs write into `out` with the cache `cache` (none when empty); returns its exit code.
    int Write(const std::wstring& out, const std::optional<std::wstring>& cache) {
        WriteOptions options;
        options.folders = {Path(L"upd")};
        options.outputFolder = Path(out);
        options.cacheFile = cache;
        options.jobs = 2;
        m_output.str("");
        m_errors.str("");
        return RunWrite(options, m_output, m_errors);
    }

    // The cache use that the last run printed: "Cache: N file(s) from the cache, M read".
    CacheUse PrintedUse() const {
        const std::string output = m_output.str();
        const std::size_t start = output.find("Cache: ");
        CacheUse use;
        std::string files;
        std::string rest;
        std::istringstream line(start == std::string::npos ? "" : output.substr(start + 7));
        if (!(line >> use.fromCache >> files) || std::getline(line, rest, ',').fail() ||
            rest != " from the cache" || !(line >> use.read >> rest) || rest != "read") {
            ADD_FAILURE() << "no cache line in: " << output;
            return {};
        }
        return use;
    }

    // Rewrites `relative` with `content` and puts its write time back.
    void RewriteKeepingTime(std::wstring_view relative, std::string_view content) {
        const std::wstring path = Path(relative);
        const auto time = std::filesystem::last_write_time(FsPath(path));
        std::ofstream(FsPath(path), std::ios::binary | std::ios::trunc) << content;
        std::filesystem::last_write_time(FsPath(path), time);
    }

    static constexpr int kTrees = 17;
    static TempTree* s_tree;
    static int s_next;
    // A file held open as another program would hold it, until the case ends.
    std::unique_ptr<CFile> m_held;
    std::wstring m_root;
    std::wstring m_cache;
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

TempTree* CacheTest::s_tree = nullptr;
int CacheTest::s_next = 0;

// Each change is seen: the file is read again and the manifests are a cold run's bytes.
TEST_F(CacheTest, EveryChangeIsMeasuredAgainAndTheManifestsEqualAColdRun) {
    using Action = std::function<void(CacheTest&)>;
    struct Case {
        const char* name;
        // Done just before the run that writes the cache; none when empty.
        Action beforeFirst;
        Action change;
        // The files read by the run after the change; the others come from the cache.
        std::size_t read;
        std::size_t files;
    };
    const auto rename = [](CacheTest& t, std::wstring_view from, std::wstring_view to) {
        std::filesystem::rename(FsPath(t.Path(from)), FsPath(t.Path(to)));
    };
    const std::vector<Case> cases = {
        {"nothing changed", {}, [](CacheTest&) {}, 0, kTreeSize},
        {"rewritten at the same size, its write time put back",
         {},
         [](CacheTest& t) { t.RewriteKeepingTime(L"upd/app/games/chess/main.lua", "print(2)"); },
         1,
         kTreeSize},
        {"replaced by a rename",
         {},
         [&](CacheTest& t) {
             const std::wstring target = t.Path(L"upd/app/games/chess/main.lua");
             const std::wstring staged = t.Path(L"main.lua");
             std::ofstream(FsPath(staged), std::ios::binary) << "print(3)";
             std::filesystem::last_write_time(FsPath(staged),
                                              std::filesystem::last_write_time(FsPath(target)));
             std::filesystem::rename(FsPath(staged), FsPath(target));
         },
         1,
         kTreeSize},
        {"deleted",
         {},
         [](CacheTest& t) {
             std::filesystem::remove(FsPath(t.Path(L"upd/app/games/cards/deck.txt")));
         },
         0,
         kTreeSize - 1},
        {"added",
         {},
         [](CacheTest& t) {
             std::ofstream(FsPath(t.Path(L"upd/app/games/cards/new.txt")), std::ios::binary)
                 << "new";
         },
         1,
         kTreeSize + 1},
        {"grown",
         {},
         [](CacheTest& t) {
             std::ofstream(FsPath(t.Path(L"upd/app/games/cards/rules.txt")),
                           std::ios::binary | std::ios::app)
                 << "+";
         },
         1,
         kTreeSize},
        {"shrunk",
         {},
         [](CacheTest& t) {
             std::filesystem::resize_file(FsPath(t.Path(L"upd/app/games/cards/rules.txt")), 3);
         },
         1,
         kTreeSize},
        {"changed within the same second as the run that wrote the cache",
         [](CacheTest& t) { t.RewriteKeepingTime(L"upd/app/games/chess/board.lua", "BOARD"); },
         [](CacheTest& t) { t.RewriteKeepingTime(L"upd/app/games/chess/board.lua", "bored"); }, 1,
         kTreeSize},
        {"racy at the run that wrote the cache, unchanged since",
         [](CacheTest& t) { t.RewriteKeepingTime(L"upd/app/games/chess/board.lua", "board"); },
         [](CacheTest&) {}, 1, kTreeSize},
        {"two folders of the same names swapped by renames",
         {},
         [&](CacheTest& t) {
             rename(t, L"upd/app/games/x", L"upd/app/games/z");
             rename(t, L"upd/app/games/y", L"upd/app/games/x");
             rename(t, L"upd/app/games/z", L"upd/app/games/y");
         },
         2,
         kTreeSize},
        {"the same path now naming another file",
         {},
         [](CacheTest& t) {
             const std::wstring path = t.Path(L"upd/app/games/chess/main.lua");
             const auto time = std::filesystem::last_write_time(FsPath(path));
             std::filesystem::remove(FsPath(path));
             std::ofstream(FsPath(path), std::ios::binary) << "print(9)";
             std::filesystem::last_write_time(FsPath(path), time);
         },
         1,
         kTreeSize},
        // Where share modes exist, measuring is refused a file that another program holds
        // open, and so must the cache be.
        {"held open by another program",
         {},
         [](CacheTest& t) {
             t.m_held = std::make_unique<CFile>();
             ASSERT_TRUE(t.m_held->Open(t.Path(L"upd/app/games/chess/main.lua").c_str(),
                                        CFile::modeRead | CFile::shareDenyNone));
         },
         kShareModesExist ? 1u : 0u,
         kTreeSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeTree();
        if (c.beforeFirst) {
            c.beforeFirst(*this);
        }
        // The first run finds no cache, reads every file and says nothing of the missing
        // cache.
        ASSERT_EQ(Write(L"first", m_cache), kExitSuccess) << m_errors.str();
        EXPECT_EQ(m_errors.str(), "");
        EXPECT_EQ(PrintedUse(), (CacheUse{0, kTreeSize}));
        c.change(*this);
        // A held file that cannot be measured is the one problem a run may report.
        const int expected = m_held && kShareModesExist ? kExitProblems : kExitSuccess;
        ASSERT_EQ(Write(L"cached", m_cache), expected) << m_errors.str();
        const std::string cachedErrors = m_errors.str();
        EXPECT_EQ(cachedErrors.empty(), expected == kExitSuccess) << cachedErrors;
        EXPECT_EQ(PrintedUse(), (CacheUse{c.files - c.read, c.read}));
        ASSERT_EQ(Write(L"cold", std::nullopt), expected) << m_errors.str();
        EXPECT_EQ(m_errors.str(), cachedErrors);
        EXPECT_EQ(ReadFolder(Path(L"cached")), ReadFolder(Path(L"cold")));
        m_held.reset();
    }
}

TEST_F(CacheTest, ListTakesTheCacheAndPrintsWhatAColdListPrints) {
    TakeTree();
    const auto list = [&](const std::optional<std::wstring>& cache, std::string* errors) {
        ListOptions options;
        options.folders = {Path(L"upd")};
        options.format = ListFormat::csv;
        options.cacheFile = cache;
        std::ostringstream output;
        std::ostringstream messages;
        EXPECT_EQ(RunList(options, output, messages), kExitSuccess);
        *errors = messages.str();
        return output.str();
    };
    std::string errors;
    const std::string cold = list(std::nullopt, &errors);
    EXPECT_EQ(list(m_cache, &errors), cold);
    EXPECT_EQ(errors, "tarnvel: cache: 0 files from the cache, 9 read\n");
    EXPECT_EQ(list(m_cache, &errors), cold);
    EXPECT_EQ(errors, "tarnvel: cache: 9 files from the cache, 0 read\n");
    // write trusts what list cached.
    ASSERT_EQ(Write(L"out", m_cache), kExitSuccess);
    EXPECT_EQ(PrintedUse(), (CacheUse{kTreeSize, 0}));
}

// A cache that is damaged in any way is ignored with one warning and rewritten whole.
TEST_F(CacheTest, ADamagedCacheIsIgnoredWithOneWarningAndRebuilt) {
    TakeTree();
    ASSERT_EQ(Write(L"cold", std::nullopt), kExitSuccess);
    ASSERT_EQ(Write(L"out", m_cache), kExitSuccess);
    const std::string good = ReadFileBytes(m_cache);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 1);
    std::string otherFormat = good;
    otherFormat[8] = static_cast<char>(otherFormat[8] + 1);
    const std::vector<Case> cases = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"without its checksum", good.substr(0, good.size() - 8)},
        {"a byte flipped", flipped},
        {"of another format", otherFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(FsPath(m_cache), std::ios::binary | std::ios::trunc) << c.bytes;
        ASSERT_EQ(Write(L"out", m_cache), kExitSuccess);
        const std::string errors = m_errors.str();
        EXPECT_EQ(errors.rfind("tarnvel: warning: the cache " + Utf8FromWide(m_cache) +
                                   " is ignored, and every file is read: ",
                               0),
                  0u)
            << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(PrintedUse(), (CacheUse{0, kTreeSize}));
        EXPECT_EQ(ReadFolder(Path(L"out")), ReadFolder(Path(L"cold")));
        // Rebuilt: the next run takes every file from it.
        ASSERT_EQ(Write(L"out", m_cache), kExitSuccess);
        EXPECT_EQ(m_errors.str(), "");
        EXPECT_EQ(PrintedUse(), (CacheUse{kTreeSize, 0}));
    }
    // An empty file is a place made for a cache: it is made there, with no warning.
    std::ofstream(FsPath(m_cache), std::ios::binary | std::ios::trunc);
    ASSERT_EQ(Write(L"out", m_cache), kExitSuccess);
    EXPECT_EQ(m_errors.str(), "");
    EXPECT_EQ(PrintedUse(), (CacheUse{0, kTreeSize}));
    ASSERT_EQ(Write(L"out", m_cache), kExitSuccess);
    EXPECT_EQ(PrintedUse(), (CacheUse{kTreeSize, 0}));
}

TEST_F(CacheTest, ACacheThatCannotBeWrittenIsWarnedAboutAndLeavesTheExitCode) {
    TakeTree();
    ASSERT_EQ(Write(L"cold", std::nullopt), kExitSuccess);
    const std::wstring cache = Path(L"missing/digest.cache");
    ASSERT_EQ(Write(L"out", cache), kExitSuccess);
    const std::string errors = m_errors.str();
    EXPECT_EQ(errors.find("is ignored"), std::string::npos) << errors;
    EXPECT_NE(errors.find("tarnvel: warning: cannot write the cache " + Utf8FromWide(cache) + ": "),
              std::string::npos)
        << errors;
    EXPECT_EQ(ReadFolder(Path(L"out")), ReadFolder(Path(L"cold")));
}

// A cache path that holds anything but a cache is someone else's: the command refuses it
// before any work, with one line, and the path keeps its bytes or its node.
TEST(CachePathTest, WhatIsNotACacheIsRefusedBeforeAnyWorkAndLeftAsItWas) {
    TempTree tree;
    tree.WriteFile(L"upd/config.ini", "[UpdateUrl]\nCOMMONURL=http://a/\n");
    tree.WriteFile(L"upd/games/chess/main.lua", "print(1)");
    tree.WriteFile(L"settings.ini", "");
    tree.WriteFile(L"notes.txt", "my notes");
    tree.WriteFile(L"short.txt", "TNV");
    tree.MakeDir(L"a folder");
    tree.MakeDir(L"released");
    const std::wstring released = tree.Path(L"released");
    WriteOptions first;
    first.folders = {tree.Path(L"upd")};
    first.outputFolder = released;
    std::ostringstream ignored;
    ASSERT_EQ(RunWrite(first, ignored, ignored), kExitSuccess) << ignored.str();
    struct Case {
        const char* name;
        std::wstring cache;
        // Whether `write` is run (into a new folder, with the settings file), else `list`.
        bool write;
        // The output folder of `write`; a new one when empty.
        std::wstring out;
    };
    std::vector<Case> cases = {
        {"a folder", tree.Path(L"a folder"), true, L""},
        {"a file of the tree", tree.Path(L"upd/config.ini"), false, L""},
        {"a file of other content", tree.Path(L"notes.txt"), true, L""},
        {"the start of a magic", tree.Path(L"short.txt"), false, L""},
        {"the settings file", tree.Path(L"settings.ini"), true, L""},
        {"a version file written", released + kPathSeparator + L"LuaGameVersion.ini", true,
         released},
        {"a manifest written", released + kPathSeparator + L"0.json", true, released},
        {"a version file to be written", tree.Path(L"new/LuaGameVersion.ini"), true,
         tree.Path(L"new")},
        {"the lock", tree.Path(L"new/.tarnvel-lock"), true, tree.Path(L"new")},
    };
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(Utf8FromWide(tree.Path(L"pipe")).c_str(), 0600), 0);
    cases.push_back({"a FIFO", tree.Path(L"pipe"), false, L""});
    cases.push_back({"a FIFO for write", tree.Path(L"pipe"), true, L""});
    std::filesystem::create_symlink(FsPath(tree.Path(L"a folder")),
                                    FsPath(tree.Path(L"to folder")));
    cases.push_back({"a link to a folder", tree.Path(L"to folder"), true, L""});
    std::filesystem::create_symlink(FsPath(tree.Path(L"pipe")), FsPath(tree.Path(L"to pipe")));
    cases.push_back({"a link to a FIFO", tree.Path(L"to pipe"), false, L""});
    // A device of its own: a failing case must not replace the system's /dev/null.
    if (::mknod(Utf8FromWide(tree.Path(L"null")).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        cases.push_back({"a device", tree.Path(L"null"), true, L""});
    }
    std::filesystem::create_symlink(FsPath(released + L"/LuaGameVersion.ini"),
                                    FsPath(tree.Path(L"to version")));
    cases.push_back({"a link to the version file", tree.Path(L"to version"), true, released});
#endif
    // What each path is, for comparison after the run: its kind, and a file's bytes.
    const auto state = [](const std::wstring& path) {
        const auto status = std::filesystem::symlink_status(FsPath(path));
        std::string bytes;
        if (std::filesystem::is_regular_file(status)) {
            bytes = ReadFileBytes(path);
        }
        return std::to_string(static_cast<int>(status.type())) + ":" + bytes;
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = state(c.cache);
        const std::string releasedBefore = ReadFileBytes(released + L"/LuaGameVersion.ini");
        std::ostringstream output;
        std::ostringstream errors;
        int code = 0;
        const std::wstring out = c.out.empty() ? tree.Path(L"out" + std::to_wstring(run++)) : c.out;
        if (c.write) {
            WriteOptions options;
            options.folders = {tree.Path(L"upd")};
            options.outputFolder = out;
            options.settingsFile = tree.Path(L"settings.ini");
            options.cacheFile = c.cache;
            code = RunWrite(options, output, errors);
        } else {
            ListOptions options;
            options.folders = {tree.Path(L"upd")};
            options.cacheFile = c.cache;
            code = RunList(options, output, errors);
        }
        EXPECT_EQ(code, kExitFailure) << errors.str();
        EXPECT_EQ(output.str(), "");
        const std::string text = errors.str();
        EXPECT_EQ(text.rfind("tarnvel: the cache " + Utf8FromWide(c.cache) + " cannot be used", 0),
                  0u)
            << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(state(c.cache), before);
        EXPECT_EQ(ReadFileBytes(released + L"/LuaGameVersion.ini"), releasedBefore);
        if (c.write && c.out.empty()) {
            EXPECT_FALSE(std::filesystem::exists(FsPath(out)));
        }
    }
}

// An empty file may be made for the cache beforehand; it becomes the cache.
TEST(CachePathTest, AnEmptyFileBecomesTheCache) {
    TempTree tree;
    tree.WriteFile(L"upd/a.txt", "a");
    const std::wstring cache = tree.WriteFile(L"empty.cache", "");
    ListOptions options;
    options.folders = {tree.Path(L"upd")};
    options.cacheFile = cache;
    std::ostringstream output;
    std::ostringstream errors;
    ASSERT_EQ(RunList(options, output, errors), kExitSuccess) << errors.str();
    EXPECT_EQ(ReadFileBytes(cache).rfind(std::string(kDigestCacheMagic), 0), 0u);
}

// A run that takes every file from the cache, and finds no other, leaves the cache as it
// was, since it would write it again but for the moment of the run; a run without one of
// its files writes it anew.
TEST_F(CacheTest, ACacheThatARunWouldWriteAgainIsLeftAsItWas) {
    TakeTree();
    ASSERT_EQ(Write(L"first", m_cache), kExitSuccess) << m_errors.str();
    const std::string written = ReadFileBytes(m_cache);
    ASSERT_EQ(Write(L"again", m_cache), kExitSuccess) << m_errors.str();
    EXPECT_EQ(PrintedUse(), (CacheUse{kTreeSize, 0}));
    EXPECT_EQ(ReadFileBytes(m_cache), written);

    std::filesystem::remove(FsPath(Path(L"upd/app/games/cards/deck.txt")));
    ASSERT_EQ(Write(L"fewer", m_cache), kExitSuccess) << m_errors.str();
    EXPECT_EQ(PrintedUse(), (CacheUse{kTreeSize - 1, 0}));
    CDigestCacheTable table;
    std::string error;
    ASSERT_TRUE(ReadDigestCache(ReadFileBytes(m_cache), &table, &error)) << error;
    EXPECT_EQ(table.Size(), kTreeSize - 1);
}

// Every read and write of the cache failed in turn: the manifests stay a cold run's, the
// exit code stays, and the cache left is a whole one.
TEST_F(CacheTest, AFailureAtAnyOperationOfTheCacheLeavesTheManifestsOfAColdRun) {
    TakeTree();
    // The cache that each run starts from also remembers a file that is gone since, so that
    // every run writes a new one.
    const std::wstring gone = Path(L"upd/gone.txt");
    std::ofstream(FsPath(gone), std::ios::binary) << "gone";
    WaitUntilSettled(gone);
    ASSERT_EQ(Write(L"out", m_cache), kExitSuccess);
    std::filesystem::remove(FsPath(gone));
    const std::string start = ReadFileBytes(m_cache);
    ASSERT_EQ(Write(L"cold", std::nullopt), kExitSuccess);
    std::map<FileOperation, int> seen;
    for (int k = 0;; ++k) {
        SCOPED_TRACE("failing operation " + std::to_string(k));
        std::ofstream(FsPath(m_cache), std::ios::binary | std::ios::trunc) << start;
        auto count = std::make_shared<std::atomic<int>>(0);
        auto failed = std::make_shared<FileOperation>(FileOperation::Open);
        const std::wstring cache = m_cache;
        int code = 0;
        {
            ScopedFaultHook hook([=](FileOperation operation, const std::wstring& path) -> DWORD {
                if (path.compare(0, cache.size(), cache) != 0 || (*count)++ != k) {
                    return ERROR_SUCCESS;
                }
                *failed = operation;
                return ERROR_WRITE_FAULT;
            });
            code = Write(L"out", m_cache);
        }
        EXPECT_EQ(code, kExitSuccess) << m_errors.str();
        EXPECT_EQ(ReadFolder(Path(L"out")), ReadFolder(Path(L"cold")));
        // Nothing but the cache is left beside it.
        std::size_t beside = 0;
        for (const auto& item : std::filesystem::directory_iterator(FsPath(m_root))) {
            beside += item.path().filename().string().rfind("digest.cache", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(beside, 1u);
        CDigestCache left;
        std::wstring reason;
        EXPECT_EQ(left.Load(m_cache, &reason), CDigestCache::Loaded::loaded)
            << Utf8FromWide(reason);
        if (*count <= k) {
            EXPECT_EQ(m_errors.str(), "");
            break;
        }
        ++seen[*failed];
        const std::string errors = m_errors.str();
        EXPECT_EQ(errors.rfind("tarnvel: warning: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    // The reads and the writes of the cache were each failed.
    for (const FileOperation operation :
         {FileOperation::Open, FileOperation::Read, FileOperation::Write, FileOperation::Rename}) {
        EXPECT_GT(seen[operation], 0) << static_cast<int>(operation);
    }
}

}  // namespace
