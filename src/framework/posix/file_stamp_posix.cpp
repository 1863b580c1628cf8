/*
 * Takes file stamps from stat: identity, length and two times, with times in nanoseconds since the
 * epoch. ReadFileStamp also reports how coarse those times may be, judged by the file system's
 * type or by the times themselves. ReadFileSystemNow takes the moment from a file it creates, so
 * that it comes from the file system that stamps the files there, while GetFileStampNow asks the
 * system clock.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <ctime>

#include "framework/file_stamp.h"
#include "framework/posix/errno_error.h"
#include "framework/text.h"

const std::int64_t kFileStampTicksPerSecond = 1000000000;

namespace {

// File systems whose times step by two seconds: FAT and exFAT.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;

std::int64_t Ticks(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * kFileStampTicksPerSecond + time.tv_nsec;
}

// Whether the file system holding `path`, on device `device`, keeps times in steps of two
// seconds. Remembered per thread for the last device asked about: a tree is mostly on one.
bool HasTwoSecondTimes(const std::string& path, dev_t device) {
    thread_local dev_t lastDevice = 0;
    thread_local bool lastAnswer = false;
    // Needed because `lastDevice` starts at 0, which alone cannot tell "nothing asked yet". A
    // failed statfs stores nothing, so the next call for that device asks again.
    thread_local bool known = false;
    if (known && lastDevice == device) {
        return lastAnswer;
    }
    struct statfs system;
    if (::statfs(path.c_str(), &system) != 0) {
        // Unknown: the coarser step, which only makes more files be measured.
        return true;
    }
    lastAnswer = system.f_type == kMsdosMagic || system.f_type == kExfatMagic;
    lastDevice = device;
    known = true;
    return lastAnswer;
}

}  // namespace

bool ReadFileStamp(const std::wstring& path, CFileStamp* stamp, std::int64_t* resolution) {
    const std::string native = Utf8FromWide(path);
    struct stat info;
    if (::stat(native.c_str(), &info) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // stat follows links, so a link to a regular file passes; a folder or device is refused.
    if (!S_ISREG(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    stamp->m_identity.m_nVolume = static_cast<std::uint64_t>(info.st_dev);
    stamp->m_identity.m_nIndex = static_cast<std::uint64_t>(info.st_ino);
    stamp->m_nLength = static_cast<std::uint64_t>(info.st_size);
    stamp->m_nWriteTime = Ticks(info.st_mtim);
    stamp->m_nChangeTime = Ticks(info.st_ctim);
    // When both times are whole seconds, the file system may keep no fractions, so one second is
    // assumed; a fraction in either shows finer steps.
    if (HasTwoSecondTimes(native, info.st_dev)) {
        *resolution = 2 * kFileStampTicksPerSecond;
    } else if (info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0) {
        *resolution = kFileStampTicksPerSecond;
    } else {
        *resolution = 1;
    }
    return true;
}

bool ReadFileSystemNow(const std::wstring& path, std::int64_t* moment, std::uint64_t* volume) {
    const std::string native = Utf8FromWide(path);
    // O_EXCL makes the call fail on an existing file, so the unlink below is reached only after
    // this call created one.
    const int fd =
        ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    struct stat info;
    const bool read = ::fstat(fd, &info) == 0;
    if (!read) {
        // Stored before close and unlink, which may change errno.
        SetLastErrorFromErrno();
    }
    ::close(fd);
    ::unlink(native.c_str());
    if (read) {
        *moment = Ticks(info.st_ctim);
        *volume = static_cast<std::uint64_t>(info.st_dev);
    }
    return read;
}

std::int64_t GetFileStampNow() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return Ticks(now);
}
