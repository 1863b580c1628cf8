#include "manifest/staged_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/fault_injection.h"
#include "framework/file.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::ReadFileBytes;
using testing_support::TempTree;

void WriteWith(const std::wstring& path, const std::string& content) {
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    file.Write(content.data(), static_cast<UINT>(content.size()));
    file.Close();
}

size_t CountItems(const std::wstring& folder) {
    const auto items = std::filesystem::directory_iterator(FsPath(folder));
    return static_cast<size_t>(std::distance(begin(items), end(items)));
}

TEST(StagedFilesTest, CommitPutsEveryFileInPlaceAndLeavesNothingElse) {
    TempTree tree;
    const std::wstring a = tree.WriteFile(L"a.json", "old a");
    const std::wstring b = tree.Path(L"b.json");
    {
        CStagedFiles staged;
        WriteWith(staged.Add(a), "new a");
        WriteWith(staged.Add(b), "new b");
        std::wstring failed;
        ASSERT_TRUE(staged.Commit(&failed));
        EXPECT_TRUE(staged.Leftovers().empty());
    }
    EXPECT_EQ(ReadFileBytes(a), "new a");
    EXPECT_EQ(ReadFileBytes(b), "new b");
    EXPECT_EQ(CountItems(tree.Root()), 2u);
}

TEST(StagedFilesTest, UncommittedFilesAreRemoved) {
    TempTree tree;
    const std::wstring a = tree.WriteFile(L"a.json", "old a");
    {
        CStagedFiles staged;
        WriteWith(staged.Add(a), "new a");
        staged.Add(tree.Path(L"never-created.json"));
    }
    EXPECT_EQ(ReadFileBytes(a), "old a");
    EXPECT_EQ(CountItems(tree.Root()), 1u);
}

TEST(StagedFilesTest, TargetThatCannotBeReplacedRestoresTheOthers) {
    TempTree tree;
    const std::wstring a = tree.WriteFile(L"a.json", "old a");
    const std::wstring b = tree.Path(L"b.json");
    const std::wstring c = tree.MakeDir(L"c.json");
    CStagedFiles staged;
    WriteWith(staged.Add(a), "new a");
    WriteWith(staged.Add(b), "new b");
    WriteWith(staged.Add(c), "new c");
    std::wstring failed;
    EXPECT_FALSE(staged.Commit(&failed));
    EXPECT_EQ(failed, c);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(ReadFileBytes(a), "old a");
    EXPECT_FALSE(std::filesystem::exists(FsPath(b)));
    EXPECT_TRUE(std::filesystem::is_directory(FsPath(c)));
    EXPECT_EQ(CountItems(tree.Root()), 2u);
}

TEST(StagedFilesTest, CopyThatCannotBeRemovedIsListed) {
    TempTree tree;
    const std::wstring a = tree.WriteFile(L"a.json", "old a");
    CStagedFiles staged;
    WriteWith(staged.Add(a), "new a");
    SetFaultHook([](FileOperation operation, const std::wstring&) -> DWORD {
        return operation == FileOperation::Remove ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    });
    std::wstring failed;
    const bool committed = staged.Commit(&failed);
    SetFaultHook({});
    EXPECT_TRUE(committed);
    EXPECT_EQ(ReadFileBytes(a), "new a");
    ASSERT_EQ(staged.Leftovers().size(), 1u);
    EXPECT_EQ(ReadFileBytes(staged.Leftovers()[0]), "old a");
}

}  // namespace
