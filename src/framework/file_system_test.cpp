/*
 * Checks renaming, removing, creating and classifying paths on real files in a temporary tree.
 * Most outcomes are confirmed by a second look at the disk, through std::filesystem, ReadFileBytes
 * or IsFolder, and not just by the returned value. For failures the tests look at the last error,
 * at the paths that must be as they were, or at both. Where faults are injected, both operations
 * run and their errors are saved before the hook is removed and the checks begin.
 */
#include "framework/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "framework/fault_injection.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::ReadFileBytes;
using testing_support::TempTree;

TEST(FileSystemTest, MoveReplacesAnExistingTargetOrCreatesIt) {
    TempTree tree;
    const std::wstring from = tree.WriteFile(L"new.tmp", "new");
    const std::wstring to = tree.WriteFile(L"target.json", "old content");
    ASSERT_TRUE(MoveFileReplacing(from, to));
    EXPECT_EQ(ReadFileBytes(to), "new");
    // The old name must be gone: this is a move, not a copy.
    EXPECT_FALSE(std::filesystem::exists(FsPath(from)));
    const std::wstring other = tree.WriteFile(L"other.tmp", "x");
    // Nothing is called fresh.json yet; the replacing move does not need a target.
    ASSERT_TRUE(MoveFileReplacing(other, tree.Path(L"fresh.json")));
    EXPECT_EQ(ReadFileBytes(tree.Path(L"fresh.json")), "x");
}

TEST(FileSystemTest, PathKindTellsFilesFoldersAndOtherItemsApart) {
    TempTree tree;
    const std::wstring file = tree.WriteFile(L"settings.ini", "x");
    const std::wstring folder = tree.MakeDir(L"folder.ini");
    // Each path with what it names through links, and itself.
    struct Case {
        std::wstring path;
        PathKind target;
        PathKind itself;
    };
    // The last path goes through a file as if it were a folder. Linux reports that with an error
    // of its own (ENOTDIR), and it still has to count as missing, not as an item that cannot be
    // examined.
    std::vector<Case> cases = {
        {file, PathKind::file, PathKind::file},
        {folder, PathKind::folder, PathKind::folder},
        {tree.Path(L"missing.ini"), PathKind::missing, PathKind::missing},
        {tree.Path(L"settings.ini/below"), PathKind::missing, PathKind::missing},
    };
#ifdef _WIN32
    // No items of these names are created in the tree: the names alone make them devices, and
    // con.ini shows that an extension makes no difference.
    cases.push_back({tree.Path(L"NUL"), PathKind::other, PathKind::other});
    cases.push_back({tree.Path(L"con.ini"), PathKind::other, PathKind::other});
#else
    const std::string fifo = testing_support::FsPath(tree.Path(L"pipe")).string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({tree.Path(L"pipe"), PathKind::other, PathKind::other});
    cases.push_back({L"/dev/null", PathKind::other, PathKind::other});
    std::filesystem::create_symlink(FsPath(file), FsPath(tree.Path(L"link.ini")));
    // Only for links do the two expected kinds differ: what the link leads to, and the link
    // itself, which is other.
    cases.push_back({tree.Path(L"link.ini"), PathKind::file, PathKind::other});
    std::filesystem::create_directory_symlink(FsPath(folder), FsPath(tree.Path(L"link")));
    cases.push_back({tree.Path(L"link"), PathKind::folder, PathKind::other});
#endif
    for (const Case& item : cases) {
        const std::string name = testing_support::FsPath(item.path).string();
        EXPECT_EQ(GetTargetKind(item.path), item.target) << name;
        EXPECT_EQ(GetPathKind(item.path), item.itself) << name;
    }
}

TEST(FileSystemTest, FailedMoveLeavesBothPathsAlone) {
    TempTree tree;
    const std::wstring to = tree.WriteFile(L"target.json", "old");
    EXPECT_FALSE(MoveFileReplacing(tree.Path(L"missing.tmp"), to));
    // The error speaks of the source, although the target exists.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadFileBytes(to), "old");
    const std::wstring from = tree.WriteFile(L"new.tmp", "new");
    const std::wstring folder = tree.MakeDir(L"folder.json");
    // A file cannot take the place of a folder, not even of an empty one, and the source has to
    // keep its name and contents.
    EXPECT_FALSE(MoveFileReplacing(from, folder));
    EXPECT_EQ(ReadFileBytes(from), "new");
    EXPECT_TRUE(IsFolder(folder));
}

TEST(FileSystemTest, RemoveDeletesFilesOnly) {
    TempTree tree;
    const std::wstring file = tree.WriteFile(L"a.txt", "a");
    ASSERT_TRUE(RemoveFile(file));
    EXPECT_FALSE(std::filesystem::exists(FsPath(file)));
    EXPECT_FALSE(RemoveFile(file));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    const std::wstring folder = tree.MakeDir(L"empty");
    // The folder is empty, so it is refused for being a folder and not for what it holds.
    EXPECT_FALSE(RemoveFile(folder));
    EXPECT_TRUE(IsFolder(folder));
}

TEST(FileSystemTest, InjectedFaultsStopRenameAndRemove) {
    TempTree tree;
    const std::wstring from = tree.WriteFile(L"new.tmp", "new");
    const std::wstring to = tree.WriteFile(L"target.json", "old");
    SetFaultHook([](FileOperation operation, const std::wstring&) -> DWORD {
        // Both operations get the same fault; ERROR_SUCCESS lets the others go on.
        return operation == FileOperation::Rename || operation == FileOperation::Remove
                   ? ERROR_WRITE_FAULT
                   : ERROR_SUCCESS;
    });
    const bool moved = MoveFileReplacing(from, to);
    // Saved before RemoveFile runs, which sets the last error anew.
    const DWORD moveError = GetLastError();
    // The failed move left this file in place, so the injected fault is the only reason for the
    // removal to fail.
    const bool removed = RemoveFile(from);
    const DWORD removeError = GetLastError();
    SetFaultHook({});
    EXPECT_FALSE(moved);
    EXPECT_EQ(moveError, ERROR_WRITE_FAULT);
    EXPECT_FALSE(removed);
    EXPECT_EQ(removeError, ERROR_WRITE_FAULT);
    EXPECT_EQ(ReadFileBytes(from), "new");
    EXPECT_EQ(ReadFileBytes(to), "old");
}

TEST(FileSystemTest, CreatesAndRecognisesFolders) {
    TempTree tree;
    const std::wstring folder = tree.Path(L"out");
    // Path only builds the name, so nothing exists there yet.
    EXPECT_FALSE(IsFolder(folder));
    ASSERT_TRUE(CreateFolder(folder));
    EXPECT_TRUE(IsFolder(folder));
    // An existing folder is an error here and not a silent success.
    EXPECT_FALSE(CreateFolder(folder));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last part of a path is created; missing parents make the call fail.
    EXPECT_FALSE(CreateFolder(tree.Path(L"no/such/parent")));
    EXPECT_FALSE(IsFolder(tree.WriteFile(L"file", "x")));
}

}  // namespace
