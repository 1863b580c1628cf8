/*
 * Checks CFile, together with GetLastWriteTime and CFile::GetPathState, on real files. What an
 * open file reports about itself is compared with what its path gives, and what was written
 * through one object is read through another. Failures take two forms: Open returns FALSE, sets
 * the last error and fills a CFileException if given one, while Read, GetLength and Close throw
 * it. Paths beyond the usual limits, lengths over 32 bits, FIFOs and unreadable files each have a
 * test.
 */
#include "framework/file.h"

#include <gtest/gtest.h>

#include "framework/file_identity.h"
#include "framework/file_time.h"
#include "framework/path.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "testing/other_user.h"
#endif

namespace {

using testing_support::TempTree;

TEST(FileTest, StateIsWhatThePathReportsAndFollowsAWrite) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"state.bin", "12345");
    // Read through the path first: where share modes exist, the write time's open is not
    // admitted beside a handle with write access.
    CFileIdentity identity;
    ASSERT_TRUE(GetFileIdentity(path, &identity));
    FILETIME written;
    ASSERT_TRUE(GetLastWriteTime(path.c_str(), &written));
    CFileState named;
    ASSERT_TRUE(CFile::GetPathState(path, &named));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeReadWrite | CFile::shareDenyNone));
    const CFileState atOpen = file.GetStateAtOpen();
    // Nothing has been written since the open, so the state kept at the open, the present one and
    // the one read by path beforehand must agree.
    EXPECT_TRUE(atOpen == file.GetState());
    EXPECT_TRUE(atOpen == named);
    EXPECT_EQ(atOpen.m_nLength, 5u);
    EXPECT_EQ(atOpen.m_identity, identity);
    EXPECT_EQ(atOpen.m_ftLastWrite.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(atOpen.m_ftLastWrite.dwHighDateTime, written.dwHighDateTime);

    char content[5];
    // Reading all five bytes leaves the position at the end, so the following write appends and
    // the length becomes 5 + 3 = 8. Without the read it would overwrite the first three bytes.
    ASSERT_EQ(file.Read(content, sizeof content), 5u);
    file.Write("678", 3);
    const CFileState after = file.GetState();
    EXPECT_EQ(after.m_nLength, 8u);
    EXPECT_EQ(after.m_identity, identity);
    EXPECT_FALSE(after == atOpen);
    // Where the open reads the state, that is kept; elsewhere it is read again.
    EXPECT_TRUE(file.GetStateAtOpen() == (kShareModesExist ? after : atOpen));
    // The path reports the write made through the open handle.
    ASSERT_TRUE(CFile::GetPathState(path, &named));
    EXPECT_TRUE(named == after);
    // The same object opened on another file reports that file's identity.
    file.Close();
    const std::wstring other = tree.WriteFile(L"other.bin", "1");
    CFileIdentity otherIdentity;
    ASSERT_TRUE(GetFileIdentity(other, &otherIdentity));
    ASSERT_TRUE(file.Open(other.c_str(), CFile::modeRead | CFile::shareDenyNone));
    EXPECT_EQ(file.GetState().m_identity, otherIdentity);
    EXPECT_EQ(file.GetState().m_nLength, 1u);
    file.Close();
    // Cleared first, so that the code checked below cannot be left over from an earlier call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CFile::GetPathState(tree.Path(L"missing.bin"), &named));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FileTest, WritesReadsAndReportsLengthNameAndPath) {
    TempTree tree;
    const std::wstring path = tree.Path(L"data.bin");
    {
        CFile out;
        ASSERT_TRUE(out.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        out.Write("hello, ", 7);
        out.Write("world", 5);
        // Closed by hand because Close reports an error by throwing, and so that IsOpen can be
        // asked afterwards.
        out.Close();
        EXPECT_FALSE(out.IsOpen());
    }
    CFile in;
    ASSERT_TRUE(in.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    EXPECT_EQ(in.GetLength(), 12u);
    EXPECT_EQ(in.GetFileName(), L"data.bin");
    EXPECT_EQ(in.GetFilePath(), path);
    // Zeroed, so that the 12 bytes read are followed by the terminator that std::string(buffer)
    // needs.
    char buffer[32] = {};
    EXPECT_EQ(in.Read(buffer, 5), 5u);
    // Asks for 27 bytes and gets the 7 that remain of 12: a short count is no error. The read
    // after it, at the end of the file, returns 0 and does not throw.
    EXPECT_EQ(in.Read(buffer + 5, sizeof buffer - 5), 7u);
    EXPECT_EQ(std::string(buffer), "hello, world");
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 0u);
}

TEST(FileTest, CreateEmptiesAnExistingFile) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"old.txt", "previous content");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    // The old content goes at the open itself, before anything is written.
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(FileTest, FailedOpenFillsTheExceptionObject) {
    TempTree tree;
    const std::wstring path = tree.Path(L"missing.txt");
    CFile file;
    CFileException error;
    // Given an exception object, Open still returns FALSE instead of throwing and describes the
    // failure there, both as the system's code and as a general cause.
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead, &error));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(error.m_lOsError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_strFileName, path);
    EXPECT_NE(std::string(error.what()).find("missing.txt"), std::string::npos);
}

TEST(FileTest, FoldersAreNotOpenedAsFiles) {
    TempTree tree;
    CFile file;
    // The temporary string that MakeDir returns lives until the end of the full expression, so the
    // pointer is valid throughout Open.
    EXPECT_FALSE(file.Open(tree.MakeDir(L"sub").c_str(), CFile::modeRead));
}

TEST(FileTest, ReportsTheFullLengthOfAFileOver4GiB) {
    TempTree tree;
    const std::wstring path = tree.Path(L"sparse.bin");
    // The length is 4 GiB + 5, so one cut to 32 bits would come out as 5. A sparse file reaches
    // this size without its bytes being written.
    testing_support::MakeSparseFile(path, 0x100000005ull);
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    EXPECT_EQ(file.GetLength(), 0x100000005ull);
}

TEST(FileTest, OpensPathsLongerThanMaxPath) {
    TempTree tree;
    std::wstring relative;
    // Each round adds 61 characters: six give 366, the seventh 427. That is well past the 260 of
    // MAX_PATH, while each folder name stays short enough for a file system.
    while (relative.size() < 400) {
        relative += std::wstring(60, L'd') + L"/";
    }
    relative += L"deep.txt";
    const std::wstring path = tree.WriteFile(relative, "deep");
    ASSERT_GT(path.size(), 400u);
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetLength(), 4u);
    file.Close();
    FILETIME time{};
    // The write time is read by an open of its own, so the long path has to work there too.
    EXPECT_TRUE(GetLastWriteTime(path.c_str(), &time));
}

TEST(FileTest, LastWriteTimeIsInFiletimeTicks) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"t.txt", "x");
    FILETIME time{};
    ASSERT_TRUE(GetLastWriteTime(path.c_str(), &time));
    // FILETIME holds one 64-bit count of 100-nanosecond ticks since 1601 in two halves.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Between 2020-01-01 and 2100-01-01.
    EXPECT_GT(ticks, 132223104000000000ull);
    // The two bounds also catch a wrong scale: ticks counted from 1970 would be near 1.7e16 and
    // fall below them, nanoseconds since 1970 near 1.7e18 and lie above.
    EXPECT_LT(ticks, 157469184000000000ull);
    EXPECT_FALSE(GetLastWriteTime(tree.Path(L"missing").c_str(), &time));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

#ifndef _WIN32
TEST(FileTest, FifoIsRefusedWithoutBlocking) {
    TempTree tree;
    const std::wstring path = tree.Path(L"pipe");
    ASSERT_EQ(mkfifo(Utf8FromWide(path).c_str(), 0600), 0);
    CFile file;
    // A plain open of a FIFO waits until the other end is opened, and here nobody does that. A
    // blocking open would hang the test instead of failing it.
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead));
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    FILETIME time{};
    EXPECT_FALSE(GetLastWriteTime(path.c_str(), &time));
}

// The write time is read through an open for reading, as on Windows: a file that the user
// may not read has none, although its name alone would give it.
TEST(FileTest, FileTheUserMayNotReadHasNoWriteTime) {
    TempTree tree;
    const std::wstring readable = tree.WriteFile(L"open.txt", "o");
    const std::wstring secret = tree.WriteFile(L"secret.txt", "s");
    testing_support::OpenToEveryone(tree.Root());
    // Taken away after the tree is opened to everyone, so that the other user finds the file with
    // no rights at all.
    ASSERT_EQ(chmod(Utf8FromWide(secret).c_str(), 0), 0);
    std::string whyNot;
    // Run as another user because root may read a file whatever its mode.
    const auto seen = testing_support::RunAsOtherUser(
        tree.Root(),
        [&] {
            std::string text;
            for (const std::wstring& path : {readable, secret}) {
                FILETIME time{};
                SetLastError(ERROR_SUCCESS);
                const bool read = GetLastWriteTime(path.c_str(), &time);
                // One line for each path: whether the call succeeded, the error or 0, and whether
                // a time was filled in.
                text += std::to_string(read) + " " + std::to_string(read ? 0 : GetLastError()) +
                        " " + std::to_string(time.dwHighDateTime != 0) + "\n";
            }
            return text;
        },
        &whyNot);
    if (!seen) {
        // Without a way to act as another user nothing was tested, so the test is skipped with the
        // reason.
        GTEST_SKIP() << whyNot;
    }
    // The last 0 shows that a failed call leaves the time at zero.
    EXPECT_EQ(*seen, "1 0 1\n0 " + std::to_string(ERROR_ACCESS_DENIED) + " 0\n");
}
#endif

TEST(FileTest, InjectedFaultsFailTheChosenOperation) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"f.txt", "abc");
    const struct {
        FileOperation operation;
        DWORD error;
    } kCases[] = {
        {FileOperation::Read, ERROR_READ_FAULT},
        {FileOperation::Length, ERROR_GEN_FAILURE},
        {FileOperation::Close, ERROR_DISK_FULL},
    };
    for (const auto& c : kCases) {
        SetFaultHook([&](FileOperation operation, const std::wstring&) -> DWORD {
            return operation == c.operation ? c.error : 0;
        });
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
        char buffer[4];
        try {
            // The three calls come in the order of the cases, and each case must throw at its own
            // call: the Length case, for example, gets past Read and stops at GetLength. Passing
            // all three means that the fault was lost.
            file.Read(buffer, 3);
            file.GetLength();
            file.Close();
            ADD_FAILURE() << "no exception for error " << c.error;
        } catch (const CFileException& error) {
            EXPECT_EQ(error.m_lOsError, c.error);
        }
        // The file is destroyed after this line, at the end of the round, so whatever closing is
        // still due meets no injected fault.
        SetFaultHook({});
    }
    SetFaultHook([](FileOperation operation, const std::wstring&) -> DWORD {
        return operation == FileOperation::Open ? ERROR_SHARING_VIOLATION : 0;
    });
    CFile file;
    // No exception object is passed, so the last error is the only account of the failure.
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    SetFaultHook({});
}

}  // namespace
