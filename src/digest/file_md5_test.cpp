/*
 * Compares GetFileMD5 with a reference digest and pins down how it fails: the empty text when the
 * open fails, a CFileException when a later operation does. Errors are injected through
 * SetFaultHook, whose callback returns 0 to let an operation pass or an error code to fail it.
 */
#include "digest/file_md5.h"

#include <gtest/gtest.h>

#include <optional>

#include "framework/fault_injection.h"
#include "framework/file.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

TEST(FileMd5Test, DigestsFilesAroundBlockAndChunkBoundaries) {
    TempTree tree;
    // The lengths lie around the edges where the code changes path. At 55 bytes the padding byte
    // and the 8 length bytes just fill one 64-byte block, at 56 they spill into a second; 262144
    // is one full read chunk, and 262145 leaves a single byte for the next read.
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 1023u, 1024u, 1025u, 262143u, 262144u,
                          262145u, 3u * 1024 * 1024 + 17}) {
        const std::string content =
            testing_support::RandomBytes(length, static_cast<unsigned>(length));
        const std::wstring path = tree.WriteFile(L"f" + std::to_wstring(length) + L".bin", content);
        EXPECT_EQ(GetFileMD5(path), testing_support::ReferenceMd5(content)) << "length " << length;
    }
    EXPECT_EQ(GetFileMD5(tree.WriteFile(L"empty", "")), L"D41D8CD98F00B204E9800998ECF8427E");
}

TEST(FileMd5Test, FileThatCannotBeOpenedGivesTheEmptyText) {
    TempTree tree;
    EXPECT_EQ(GetFileMD5(tree.Path(L"missing.txt")), L"");
    EXPECT_EQ(GetFileMD5(tree.MakeDir(L"a-folder")), L"");
    EXPECT_EQ(GetFileMD5(L""), L"");
}

#ifdef _WIN32
TEST(FileMd5Test, FileOpenElsewhereGivesTheEmptyText) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"held.txt", "abc");
    for (UINT flags :
         {CFile::modeRead | CFile::shareDenyNone, CFile::modeWrite | CFile::shareDenyNone}) {
        // Closed at the end of each pass, so the digest after the loop can open the file.
        CFile other;
        ASSERT_TRUE(other.Open(path.c_str(), flags));
        EXPECT_EQ(GetFileMD5(path), L"") << "flags " << flags;
    }
    EXPECT_EQ(GetFileMD5(path), L"900150983CD24FB0D6963F7D28E17F72");
}
#endif

TEST(FileMd5Test, ReadErrorRaisesFileExceptionInsteadOfAPartialDigest) {
    TempTree tree;
    const std::wstring path = tree.WriteFile(L"big.bin", testing_support::RandomBytes(1 << 20, 3));
    int reads = 0;
    SetFaultHook([&](FileOperation operation, const std::wstring&) -> DWORD {
        // `reads` counts read operations only, as && skips the increment for others. The second
        // read fails when the first 256 KiB are already digested, so there is a partial result
        // that must not come out.
        return operation == FileOperation::Read && ++reads == 2 ? ERROR_READ_FAULT : 0;
    });
    try {
        GetFileMD5(path);
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_lOsError, ERROR_READ_FAULT);
        EXPECT_EQ(error.m_cause, CFileException::hardIO);
        EXPECT_EQ(error.m_strFileName, path);
    }
    SetFaultHook({});
    // The handle was released: the file can be opened exclusively again.
    EXPECT_EQ(GetFileMD5(path).size(), 32u);
}

TEST(FileMd5Test, AFailureAtAnyFileOperationGivesTheEmptyTextOrAnExceptionNeverAPartialDigest) {
    TempTree tree;
    // Three chunks and a part, so that reads in the middle fail too.
    const std::string bytes = testing_support::RandomBytes(3 * 256 * 1024 + 100, 9);
    const std::wstring path = tree.WriteFile(L"walk.bin", bytes);
    const std::wstring expected = testing_support::ReferenceMd5(bytes);
    constexpr DWORD kError = ERROR_READ_FAULT;
    // Fails the k-th file operation of a digest, for k = 1, 2, 3 and so on, until nothing is left
    // to fail.
    for (int k = 1;; ++k) {
        int seen = 0;
        std::optional<FileOperation> failed;
        SetFaultHook([&](FileOperation operation, const std::wstring&) -> DWORD {
            if (++seen != k) {
                return 0;
            }
            failed = operation;
            return kError;
        });
        std::wstring result;
        std::optional<DWORD> thrown;
        try {
            result = GetFileMD5(path);
        } catch (const CFileException& error) {
            thrown = error.m_lOsError;
        }
        SetFaultHook({});
        if (!failed) {
            // k is past the last operation: the walk is done, and the digest is whole.
            EXPECT_EQ(result, expected);
            // The file takes at least four reads, 3 * 262144 bytes and then 100, which with the
            // open makes five operations.
            EXPECT_GT(k, 5);
            break;
        }
        if (*failed == FileOperation::Open) {
            EXPECT_FALSE(thrown) << "operation " << k;
            EXPECT_EQ(result, L"") << "operation " << k;
        } else {
            EXPECT_EQ(thrown, kError) << "operation " << k;
        }
        // The handle was released: the file can be opened exclusively again.
        ASSERT_EQ(GetFileMD5(path), expected) << "operation " << k;
    }
}

#ifndef _WIN32
// The first Read reaches the file whatever length it claims, because the early end in
// CFileMD5Stream::Read needs m_nRead above 0.
TEST(FileMd5Test, RealReadErrorRaisesFileException) {
    // Reading this process's memory at address 0 fails with EIO.
    EXPECT_THROW(GetFileMD5(L"/proc/self/mem"), CFileException);
}
#endif

}  // namespace
