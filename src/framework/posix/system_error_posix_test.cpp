#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "framework/file.h"
#include "framework/file_system.h"
#include "framework/posix/errno_error.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::TempTree;

// What the system says of `error`.
std::string Strerror(int error) {
    return std::strerror(error);
}

// Every errno reads as the system words it, whether it has a Win32 code of its own or not,
// and comes back from its code.
TEST(SystemErrorPosixTest, EveryErrnoReadsAsTheSystemSaysIt) {
    for (const int error :
         {ENOENT, EACCES, EROFS, ENOSPC, EIO, ENOTDIR, EEXIST, EPERM, EISDIR, ELOOP, EDQUOT, ENXIO,
          EFBIG, ETXTBSY, ENFILE, EMFILE, ENAMETOOLONG, EAGAIN, ESTALE}) {
        const DWORD code = Win32ErrorFromErrno(error);
        EXPECT_EQ(ErrnoFromWin32Error(code), error) << error;
        EXPECT_EQ(Utf8FromWide(GetSystemErrorText(code)), Strerror(error)) << error;
    }
    // The codes compared by the portable code keep their Win32 values.
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Win32ErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Win32ErrorFromErrno(ENOSPC), ERROR_DISK_FULL);
    EXPECT_EQ(Win32ErrorFromErrno(EEXIST), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Utf8FromWide(GetSystemErrorText(ERROR_PATH_NOT_FOUND)), Strerror(ENOENT));
    EXPECT_EQ(Utf8FromWide(GetSystemErrorText(ERROR_FILE_EXISTS)), Strerror(EEXIST));
}

// Failed operations name their cause as the system reported it.
TEST(SystemErrorPosixTest, FailedOperationsSayWhatTheSystemSaid) {
    TempTree tree;
    const std::wstring file = tree.WriteFile(L"file", "x");
    const std::wstring readOnly = tree.MakeDir(L"read-only");
    const auto opening = [](const std::wstring& path, UINT flags) {
        CFile opened;
        CFileException error;
        EXPECT_FALSE(opened.Open(path.c_str(), flags, &error)) << Utf8FromWide(path);
        return Utf8FromWide(GetSystemErrorText(error.m_lOsError));
    };
    EXPECT_EQ(opening(tree.Path(L"missing"), CFile::modeRead), Strerror(ENOENT));
    EXPECT_EQ(opening(file + L"/below", CFile::modeRead), Strerror(ENOTDIR));
    EXPECT_EQ(opening(file, CFile::modeCreateNew | CFile::modeWrite), Strerror(EEXIST));
    EXPECT_FALSE(CreateFolder(file));
    EXPECT_EQ(Utf8FromWide(GetSystemErrorText(GetLastError())), Strerror(EEXIST));
    // A read-only mount, where the test may make one.
    const std::string native = Utf8FromWide(readOnly);
    if (::mount("tarnvel-ro", native.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0) {
        EXPECT_EQ(opening(readOnly + L"/new", CFile::modeCreate | CFile::modeWrite),
                  Strerror(EROFS));
        ::umount2(native.c_str(), MNT_DETACH);
    }
}

}  // namespace
