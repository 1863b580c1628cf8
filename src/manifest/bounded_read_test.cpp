/*
 * Checks ReadFileWithin against real files in a temporary tree, with a fault hook that sees each
 * file operation. The hook counts the reads, changes the file's size between two of them, or makes
 * an open fail. That way the tests cover the outcome and also how much of the file was touched to
 * reach it.
 */
#include "manifest/bounded_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "framework/fault_injection.h"
#include "testing/fault_hooks.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FsPath;
using testing_support::MakeSparseFile;
using testing_support::ScopedFaultHook;
using testing_support::TempTree;

constexpr ULONGLONG kLimit = 1000;

// A file of exactly 1000 bytes takes two reads, one for the content and one that finds the end. An
// empty file needs only the second, and a file too large at the open must get none.
TEST(BoundedReadTest, ReadsWithinTheLimitAndNothingOfALargerFile) {
    const struct {
        const char* what;
        // Makes the file at the path.
        std::function<void(const std::wstring&)> make;
        // Runs before each read of the file, given the number of reads so far.
        std::function<void(const std::wstring&, int)> beforeRead;
        CBoundedRead::Outcome outcome;
        ULONGLONG length;
        bool grew;
        // The most reads of the file expected.
        int maxReads;
    } kCases[] = {
        {"a file of the limit exactly",
         [](const std::wstring& path) { MakeSparseFile(path, kLimit); }, nullptr,
         CBoundedRead::read, 0, false, 2},
        {"an empty file", [](const std::wstring& path) { MakeSparseFile(path, 0); }, nullptr,
         CBoundedRead::read, 0, false, 1},
        {"one byte above the limit",
         [](const std::wstring& path) { MakeSparseFile(path, kLimit + 1); }, nullptr,
         CBoundedRead::tooLarge, kLimit + 1, false, 0},
        {"far above the limit",
         [](const std::wstring& path) { MakeSparseFile(path, ULONGLONG{5} << 30); }, nullptr,
         CBoundedRead::tooLarge, ULONGLONG{5} << 30, false, 0},
        {"growing past the limit while it is read",
         [](const std::wstring& path) { MakeSparseFile(path, 10); },
         [](const std::wstring& path, int reads) {
             // With one read done, the 10 bytes known at the open are in. The next read may ask
             // for 1000 + 1 - 10 = 991 bytes, which brings the total to 1001 and stops the reading
             // there, however large the file has become.
             if (reads == 1) {
                 std::filesystem::resize_file(FsPath(path), ULONGLONG{5} << 30);
             }
         },
         CBoundedRead::tooLarge, kLimit + 1, true, 100},
        {"growing within the limit while it is read",
         [](const std::wstring& path) { MakeSparseFile(path, 10); },
         [](const std::wstring& path, int reads) {
             // Here the next read finds the remaining 990 bytes, and the one after it, with room
             // for a single byte, finds the end.
             if (reads == 1) {
                 std::filesystem::resize_file(FsPath(path), kLimit);
             }
         },
         CBoundedRead::read, 0, false, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        const std::wstring path = tree.Path(L"file");
        c.make(path);
        const ULONGLONG lengthAtOpen = std::filesystem::file_size(FsPath(path));
        int reads = 0;
        CBoundedRead result;
        // Old content must not survive: ReadFileWithin clears the string before it opens the file.
        std::string bytes = "left over";
        {
            // The hook lives only in this block, so the checks below run without it.
            ScopedFaultHook hook([&](FileOperation operation, const std::wstring& file) -> DWORD {
                if (operation == FileOperation::Read && file == path) {
                    if (c.beforeRead) {
                        c.beforeRead(path, reads);
                    }
                    ++reads;
                }
                return ERROR_SUCCESS;
            });
            result = ReadFileWithin(path, kLimit, &bytes);
        }
        EXPECT_EQ(result.m_outcome, c.outcome);
        EXPECT_EQ(result.m_bGrew, c.grew);
        // This bound shows that an oversized file was refused by its length alone: its limit is 0
        // reads.
        EXPECT_LE(reads, c.maxReads);
        if (c.outcome == CBoundedRead::read) {
            // The whole file as it is now, every byte a NUL of the sparse file.
            EXPECT_EQ(bytes, std::string(std::filesystem::file_size(FsPath(path)), '\0'));
            // In the growing cases this rules out a result cut back to less than the open found.
            EXPECT_GE(bytes.size(), lengthAtOpen);
        } else {
            EXPECT_EQ(result.m_nLength, c.length);
            EXPECT_EQ(bytes, "");
        }
    }
}

TEST(BoundedReadTest, AFileThatCannotBeOpenedGivesTheSystemsError) {
    TempTree tree;
    std::string bytes;
    const CBoundedRead result = ReadFileWithin(tree.Path(L"missing"), kLimit, &bytes);
    EXPECT_EQ(result.m_outcome, CBoundedRead::cannotOpen);
    EXPECT_EQ(result.m_dwError, DWORD{ERROR_FILE_NOT_FOUND});

    // This file exists, so the sharing violation expected below comes from the hook and not from
    // the tree.
    tree.WriteFile(L"locked", "abc");
    ScopedFaultHook hook(testing_support::FailFirstOpen(ERROR_SHARING_VIOLATION));
    const CBoundedRead locked = ReadFileWithin(tree.Path(L"locked"), kLimit, &bytes);
    EXPECT_EQ(locked.m_outcome, CBoundedRead::cannotOpen);
    EXPECT_EQ(locked.m_dwError, DWORD{ERROR_SHARING_VIOLATION});
}

}  // namespace
