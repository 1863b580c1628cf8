#include "catalog/digest_cache.h"

#include <algorithm>
#include <memory>

#include "catalog/file_entry.h"
#include "digest/md5.h"
#include "framework/file.h"
#include "framework/file_system.h"
#include "framework/page_buffer.h"
#include "framework/run_id.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "manifest/bounded_read.h"

namespace {

// The largest cache file that is read: it is read whole into memory.
constexpr std::uint64_t kMaxCacheBytes = 1ULL << 30;

// The 16 bytes of the digest text `md5` (32 hexadecimal digits, as MD5Text makes them);
// false when it is not one.
bool DigestBytes(const std::wstring& md5, unsigned char bytes[16]) {
    if (md5.size() != 32) {
        return false;
    }
    for (std::size_t i = 0; i < 32; ++i) {
        const wchar_t c = md5[i];
        int value = 0;
        if (c >= L'0' && c <= L'9') {
            value = c - L'0';
        } else if (c >= L'A' && c <= L'F') {
            value = c - L'A' + 10;
        } else {
            return false;
        }
        bytes[i / 2] = static_cast<unsigned char>(i % 2 == 0 ? value << 4 : bytes[i / 2] | value);
    }
    return true;
}

std::wstring DigestText(const unsigned char bytes[16]) {
    std::uint32_t state[4];
    for (int word = 0; word < 4; ++word) {
        state[word] = 0;
        for (int byte = 0; byte < 4; ++byte) {
            state[word] |= static_cast<std::uint32_t>(bytes[4 * word + byte]) << (8 * byte);
        }
    }
    return MD5Text(state);
}

}  // namespace

bool IsSafelyOlder(const CFileStamp& stamp, std::int64_t resolution, std::int64_t moment) {
    const std::int64_t limit = moment - resolution - kRacyMarginSeconds * kFileStampTicksPerSecond;
    return stamp.m_nWriteTime <= limit && stamp.m_nChangeTime <= limit;
}

CDigestCache::PathUse CDigestCache::ExaminePath(const std::wstring& path, std::wstring* reason) {
    switch (GetPathKind(path)) {
        case PathKind::missing:
            return PathUse::usable;
        case PathKind::folder:
            *reason = L"it is a folder";
            return PathUse::foreign;
        case PathKind::other:
            *reason = L"it is not a regular file but a link, FIFO, socket or device";
            return PathUse::foreign;
        case PathKind::file:
            break;
    }
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &error)) {
        *reason = L"it cannot be read: " + GetSystemErrorText(error.m_lOsError);
        return PathUse::unreadable;
    }
    char start[kDigestCacheMagic.size()];
    std::size_t used = 0;
    try {
        used = ReadUpTo(file, start, sizeof start);
        file.Close();
    } catch (const CFileException& readError) {
        file.Abort();
        *reason = L"it cannot be read: " + GetSystemErrorText(readError.m_lOsError);
        return PathUse::unreadable;
    }
    if (used != 0 && std::string_view(start, used) != kDigestCacheMagic) {
        *reason = L"it is not a digest cache but a file of other content";
        return PathUse::foreign;
    }
    return PathUse::usable;
}

CDigestCache::CDigestCache() : CDigestCache(GetFileStampNow()) {}

CDigestCache::CDigestCache(std::int64_t moment) : m_nRecordMoment(moment) {}

const CDigestCache::CVolumeClock* CDigestCache::FindVolumeClock(std::uint64_t volume) const {
    const std::size_t known = m_nVolumeClocks.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < known; ++i) {
        if (m_volumeClocks[i].nVolume == volume) {
            return &m_volumeClocks[i];
        }
    }
    return nullptr;
}

void CDigestCache::NoteFileSystemTime(std::uint64_t volume, std::int64_t moment) const {
    const CVolumeClock* clock = FindVolumeClock(volume);
    if (!clock) {
        std::lock_guard<std::mutex> lock(m_clockLock);
        clock = FindVolumeClock(volume);
        const std::size_t known = m_nVolumeClocks.load(std::memory_order_relaxed);
        if (!clock) {
            // Past the last slot a volume has no reading, and its files are measured.
            if (known == m_volumeClocks.size()) {
                return;
            }
            m_volumeClocks[known].nVolume = volume;
            m_volumeClocks[known].nLatest.store(moment, std::memory_order_relaxed);
            m_nVolumeClocks.store(known + 1, std::memory_order_release);
            return;
        }
    }
    Raise(*clock, moment);
}

void CDigestCache::Raise(const CVolumeClock& clock, std::int64_t moment) {
    // Most files are older than the latest reading: the shared value is then only read.
    std::int64_t latest = clock.nLatest.load(std::memory_order_relaxed);
    while (moment > latest &&
           !clock.nLatest.compare_exchange_weak(latest, moment, std::memory_order_relaxed)) {
    }
}

bool CDigestCache::IsSettled(const CFileStamp& stamp, std::int64_t resolution) const {
    const CVolumeClock* clock = FindVolumeClock(stamp.m_identity.m_nVolume);
    if (!clock) {
        NoteFileSystemTime(stamp.m_identity.m_nVolume, stamp.m_nChangeTime);
        return false;
    }
    const bool settled =
        IsSafelyOlder(stamp, resolution,
                      std::min(clock->nLatest.load(std::memory_order_relaxed), m_nRecordMoment));
    Raise(*clock, stamp.m_nChangeTime);
    return settled;
}

CDigestCache::Loaded CDigestCache::Load(const std::wstring& path, std::wstring* reason) {
    m_recalled = CDigestCacheTable();
    m_strLoadedFrom.clear();
    std::int64_t now = 0;
    std::uint64_t volume = 0;
    if (ReadFileSystemNow(path + L"." + NewRunId() + L".tmp", &now, &volume)) {
        NoteFileSystemTime(volume, now);
    }
    try {
        CFile file;
        CFileException openError;
        if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &openError)) {
            const auto error = static_cast<DWORD>(openError.m_lOsError);
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return Loaded::missing;
            }
            *reason = GetSystemErrorText(error);
            return Loaded::ignored;
        }
        const ULONGLONG length = file.GetLength();
        // An empty file is a cache not yet made: a place given for one.
        if (length == 0) {
            return Loaded::missing;
        }
        if (length > kMaxCacheBytes) {
            *reason = L"larger than a cache can be";
            return Loaded::ignored;
        }
        // Large pages: where small ones are slow to touch, as on some virtual machines,
        // filling a buffer of them took several times as long as the read. The file is read
        // to the length it had when opened, and only a whole cache is taken.
        auto buffer = std::make_shared<const CPageBuffer>(static_cast<std::size_t>(length));
        const std::size_t used = ReadUpTo(file, buffer->Data(), buffer->Size());
        file.Close();
        const std::string_view bytes(reinterpret_cast<const char*>(buffer->Data()), used);
        std::string error;
        if (!ReadDigestCache(std::move(buffer), bytes, &m_recalled, &error)) {
            *reason = WideFromUtf8(error);
            return Loaded::ignored;
        }
        std::int64_t resolution = 0;
        if (ReadFileStamp(path, &m_loadedStamp, &resolution)) {
            m_strLoadedFrom = path;
            NoteFileSystemTime(m_loadedStamp.m_identity.m_nVolume, m_loadedStamp.m_nChangeTime);
        }
        // A run mostly remembers the files that the last one did.
        m_remembered.Reserve(m_recalled.Size());
    } catch (const CFileException& error) {
        m_recalled = CDigestCacheTable();
        *reason = GetSystemErrorText(error.m_lOsError);
        return Loaded::ignored;
    }
    return Loaded::loaded;
}

bool CDigestCache::Recall(CFileEntry& entry, std::wstring_view rootFolder, CFileStamp* stamp,
                          bool* stamped, std::size_t* recalled) const {
    std::int64_t resolution = 0;
    if (!ReadFileStamp(entry.m_strFilePath, stamp, &resolution)) {
        *stamped = false;
        return false;
    }
    *stamped = IsSettled(*stamp, resolution);
    if (m_recalled.Size() == 0) {
        return false;
    }
    CRememberedFile file;
    if (!m_recalled.Find(DigestCacheKey(entry.m_strFilePath), &file, recalled) ||
        !(file.m_stamp == *stamp) ||
        !IsSafelyOlder(*stamp, resolution, m_recalled.m_nRecordMoment)) {
        return false;
    }
    VS_FIXEDFILEINFO version{};
    version.dwFileVersionMS = file.m_dwVersionMS;
    version.dwFileVersionLS = file.m_dwVersionLS;
    entry.LoadRemembered(DigestText(file.m_digest), file.m_nLength, file.m_ftLastWrite,
                         file.m_bHasVersion ? &version : nullptr, rootFolder);
    return true;
}

void CDigestCache::Remember(const CFileEntry& entry, const CFileStamp& stamp) {
    CRememberedFile file;
    if (entry.m_bKeptChanging || entry.m_bSharingRefused ||
        !DigestBytes(entry.m_strMD5, file.m_digest)) {
        return;
    }
    file.m_stamp = stamp;
    file.m_nLength = entry.m_nLength;
    file.m_ftLastWrite = entry.m_ftLastWrite;
    file.m_bHasVersion = !entry.m_strFileVersion.empty();
    file.m_dwVersionMS = entry.m_fixedInfo.dwFileVersionMS;
    file.m_dwVersionLS = entry.m_fixedInfo.dwFileVersionLS;
    m_remembered.Add(DigestCacheKey(entry.m_strFilePath), file);
}

void CDigestCache::RememberRecalled(std::size_t recalled) {
    m_remembered.AddEntryOf(m_recalled, recalled);
}

bool CDigestCache::Save(const std::wstring& path, std::wstring* reason) {
    // Of the rows of one path, the last remembered is the one the catalogue kept.
    CDigestCacheTable table = std::move(m_remembered);
    m_remembered = CDigestCacheTable();
    table.SortByKey();
    // A run that recalled every file of the cache it read and remembered nothing else
    // leaves that file as it is, while it is still there unchanged: it differs from what
    // the run would write only in its record moment, against which each of its files was
    // trusted already.
    CFileStamp now;
    std::int64_t resolution = 0;
    const bool unchanged = path == m_strLoadedFrom && table.HoldsExactly(m_recalled) &&
                           ReadFileStamp(path, &now, &resolution) && now == m_loadedStamp;
    m_recalled = CDigestCacheTable();
    if (unchanged) {
        return true;
    }
    table.m_nRecordMoment = m_nRecordMoment;

    const std::wstring temporary = path + L"." + NewRunId() + L".tmp";
    CFile file;
    try {
        CFileException openError;
        if (!file.Open(temporary.c_str(), CFile::modeCreateNew | CFile::modeWrite, &openError)) {
            *reason = GetSystemErrorText(static_cast<DWORD>(openError.m_lOsError));
            return false;
        }
        WriteDigestCache(table, [&](std::string_view bytes) {
            file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        });
        file.Flush();
        file.Close();
    } catch (const CFileException& error) {
        file.Abort();
        RemoveFile(temporary);
        *reason = GetSystemErrorText(error.m_lOsError);
        return false;
    }
    // Checked again at the last moment: what has come to `path` since the run began is not
    // ours to replace.
    if (ExaminePath(path, reason) != PathUse::usable) {
        RemoveFile(temporary);
        return false;
    }
    if (!MoveFileReplacing(temporary, path)) {
        *reason = GetSystemErrorText(GetLastError());
        RemoveFile(temporary);
        return false;
    }
    return true;
}
