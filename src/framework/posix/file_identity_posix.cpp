/*
 * Identifies a file by its device and inode numbers; links are followed, so every path to one
 * file, hard links included, gives equal identities.
 */
#include <sys/stat.h>

#include "framework/file_identity.h"
#include "framework/posix/errno_error.h"
#include "framework/text.h"

bool GetFileIdentity(const std::wstring& path, CFileIdentity* identity) {
    struct stat status;
    if (stat(Utf8FromWide(path).c_str(), &status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    identity->m_nVolume = static_cast<std::uint64_t>(status.st_dev);
    identity->m_nIndex = static_cast<std::uint64_t>(status.st_ino);
    return true;
}
