/*
 * Checks that a digest's file stream reports a change made to the file while it is read, and none
 * otherwise. One test drives CFileMD5Stream directly: open, read to the end, ask for the verdict,
 * close. The tests for changes go through GetFileMD5 and use the fault hook to step in at the
 * first read, with separate expectations for Windows, where share modes keep writers out.
 */
#include "digest/file_md5_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "digest/file_md5.h"
#include "framework/fault_injection.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::RandomBytes;
using testing_support::TempTree;

// Runs `change` on the file at the first read of its digest; returns GetFileMD5's verdict.
bool ChangedWhenDigestedWhile(const std::wstring& path, const std::function<void()>& change) {
    // Set before `change` runs, so the change is made once although the digest takes several
    // reads, and a read made by the change itself would not start it again.
    bool done = false;
    SetFaultHook([&](FileOperation operation, const std::wstring&) -> DWORD {
        if (operation == FileOperation::Read && !done) {
            done = true;
            change();
        }
        return 0;
    });
    bool changed = false;
    GetFileMD5(path, &changed);
    SetFaultHook({});
    EXPECT_TRUE(done);
    return changed;
}

TEST(FileMd5StreamTest, UntouchedFileIsNotChangedAndItsStateIsItsOwn) {
    TempTree tree;
    const std::string content = RandomBytes(300000, 4);
    const std::wstring path = tree.WriteFile(L"f.bin", content);
    CFileMD5Stream stream;
    ASSERT_TRUE(stream.Open(path));
    // Ten bytes of room beyond the content: the loop ends because Read reports the end, not
    // because the capacity handed to it has shrunk to zero.
    std::string read(content.size() + 10, '\0');
    std::size_t total = 0;
    while (std::size_t n = stream.Read(reinterpret_cast<unsigned char*>(read.data()) + total,
                                       read.size() - total)) {
        total += n;
    }
    EXPECT_EQ(read.substr(0, total), content);
    EXPECT_FALSE(stream.EndAndCheckChanged());
    EXPECT_EQ(stream.BytesRead(), content.size());
    EXPECT_EQ(stream.State().m_nLength, content.size());
    stream.File().Close();
    // The empty change is the control: the hook alone must not lead to a verdict of changed.
    EXPECT_FALSE(ChangedWhenDigestedWhile(path, [] {}));
}

TEST(FileMd5StreamTest, MissingFileDoesNotOpen) {
    TempTree tree;
    CFileMD5Stream stream;
    EXPECT_FALSE(stream.Open(tree.Path(L"missing")));
}

#ifndef _WIN32
// Rewrites the file in place, so the path goes on naming the same file; the stream closes on
// return, before the digest reads on.
void Overwrite(const std::wstring& path, const std::string& content) {
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out << content;
}

// Share modes do not exist here: a file can change under its digest, and that is reported.
TEST(FileMd5StreamTest, FileChangedWhileReadIsReported) {
    const std::string content = RandomBytes(1 << 20, 9);
    const struct {
        const char* name;
        std::function<void(const TempTree&, const std::wstring&)> change;
    } kCases[] = {
        {"grows",
         [&](const TempTree&, const std::wstring& path) { Overwrite(path, content + "more"); }},
        {"shrinks",
         [&](const TempTree&, const std::wstring& path) { Overwrite(path, content.substr(9)); }},
        {"rewritten at the same length",
         [&](const TempTree&, const std::wstring& path) {
             Overwrite(path, RandomBytes(content.size(), 10));
             // A coarse clock could leave the time as it was: move it on explicitly.
             std::filesystem::last_write_time(
                 FsPath(path),
                 std::filesystem::last_write_time(FsPath(path)) + std::chrono::seconds(5));
         }},
        {"replaced by another file of the same length and time",
         [&](const TempTree& tree, const std::wstring& path) {
             // With length and time both equal, only the path naming a different file can lead to
             // the verdict.
             const std::wstring other = tree.WriteFile(L"other.bin", content);
             std::filesystem::last_write_time(FsPath(other),
                                              std::filesystem::last_write_time(FsPath(path)));
             std::filesystem::rename(FsPath(other), FsPath(path));
         }},
        {"removed",
         [&](const TempTree&, const std::wstring& path) { std::filesystem::remove(FsPath(path)); }},
    };
    for (const auto& testCase : kCases) {
        TempTree tree;
        const std::wstring path = tree.WriteFile(L"f.bin", content);
        EXPECT_TRUE(ChangedWhenDigestedWhile(path, [&] { testCase.change(tree, path); }))
            << testCase.name;
    }
}
#else
TEST(FileMd5StreamTest, WritersAreKeptOutWhileTheDigestRuns) {
    TempTree tree;
    const std::string content = RandomBytes(1 << 20, 9);
    const std::wstring path = tree.WriteFile(L"f.bin", content);
    // Starts as true, so that false at the end shows the open was tried and refused. The writer
    // itself denies nothing, so the refusal comes from the digest's handle.
    bool opened = true;
    EXPECT_FALSE(ChangedWhenDigestedWhile(path, [&] {
        CFile writer;
        opened = writer.Open(path.c_str(), CFile::modeWrite | CFile::shareDenyNone);
    }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(GetFileMD5(path), testing_support::ReferenceMd5(content));
}
#endif

}  // namespace
