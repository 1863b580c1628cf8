#include "catalog/digest_cache.h"

#include <algorithm>
#include <numeric>

#include "catalog/file_entry.h"
#include "digest/md5.h"
#include "framework/file.h"
#include "framework/file_system.h"
#include "framework/run_id.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "manifest/bounded_read.h"

namespace {

// The largest cache file that is read: it is read whole into memory.
constexpr std::uint64_t kMaxCacheBytes = 1ULL << 30;

// What one write call takes of the cache's bytes.
constexpr std::size_t kWriteChunk = 1 << 20;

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

CDigestCache::CDigestCache() : m_nRecordMoment(GetFileStampNow()) {}

CDigestCache::Loaded CDigestCache::Load(const std::wstring& path, std::wstring* reason) {
    m_recalled = CDigestCacheTable();
    try {
        std::string bytes;
        const CBoundedRead read = ReadFileWithin(path, kMaxCacheBytes, &bytes);
        if (read.m_outcome == CBoundedRead::cannotOpen) {
            if (read.m_dwError == ERROR_FILE_NOT_FOUND || read.m_dwError == ERROR_PATH_NOT_FOUND) {
                return Loaded::missing;
            }
            *reason = GetSystemErrorText(read.m_dwError);
            return Loaded::ignored;
        }
        if (read.m_outcome == CBoundedRead::tooLarge) {
            *reason = L"larger than a cache can be";
            return Loaded::ignored;
        }
        std::string error;
        if (!ReadDigestCache(bytes, &m_recalled, &error)) {
            *reason = WideFromUtf8(error);
            return Loaded::ignored;
        }
        // A run mostly remembers the files that the last one did.
        m_remembered.reserve(m_recalled.Size());
        m_strNewKeys.reserve(m_recalled.KeyBytes());
    } catch (const CFileException& error) {
        m_recalled = CDigestCacheTable();
        *reason = error.GetErrorMessage();
        return Loaded::ignored;
    }
    return Loaded::loaded;
}

bool CDigestCache::Recall(CFileEntry& entry, std::wstring_view rootFolder, CFileStamp* stamp,
                          bool* stamped) const {
    std::int64_t resolution = 0;
    *stamped = ReadFileStamp(entry.m_strFilePath, stamp, &resolution);
    if (!*stamped || m_recalled.Size() == 0) {
        return false;
    }
    const CRememberedFile* file = m_recalled.Find(DigestCacheKey(entry.m_strFilePath));
    if (!file || !(file->m_stamp == *stamp) ||
        !IsSafelyOlder(*stamp, resolution, m_recalled.m_nRecordMoment)) {
        return false;
    }
    VS_FIXEDFILEINFO version{};
    version.dwFileVersionMS = file->m_dwVersionMS;
    version.dwFileVersionLS = file->m_dwVersionLS;
    entry.LoadRemembered(DigestText(file->m_digest), file->m_nLength, file->m_ftLastWrite,
                         file->m_bHasVersion ? &version : nullptr, rootFolder);
    return true;
}

void CDigestCache::Remember(const CFileEntry& entry, const CFileStamp& stamp) {
    CNewRow row;
    if (entry.m_bKeptChanging || entry.m_bSharingRefused ||
        !DigestBytes(entry.m_strMD5, row.m_file.m_digest)) {
        return;
    }
    row.m_file.m_stamp = stamp;
    row.m_file.m_nLength = entry.m_nLength;
    row.m_file.m_ftLastWrite = entry.m_ftLastWrite;
    row.m_file.m_bHasVersion = !entry.m_strFileVersion.empty();
    row.m_file.m_dwVersionMS = entry.m_fixedInfo.dwFileVersionMS;
    row.m_file.m_dwVersionLS = entry.m_fixedInfo.dwFileVersionLS;
    const std::string key = DigestCacheKey(entry.m_strFilePath);
    row.m_nKeyOffset = m_strNewKeys.size();
    row.m_nKeyLength = static_cast<std::uint32_t>(key.size());
    m_strNewKeys.append(key);
    m_remembered.push_back(row);
}

bool CDigestCache::Save(const std::wstring& path, std::wstring* reason) {
    m_recalled = CDigestCacheTable();
    const auto keyOf = [&](const CNewRow& row) {
        return std::string_view(m_strNewKeys).substr(row.m_nKeyOffset, row.m_nKeyLength);
    };
    std::vector<std::size_t> order(m_remembered.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return keyOf(m_remembered[a]) < keyOf(m_remembered[b]);
    });
    CDigestCacheTable table;
    table.m_nRecordMoment = m_nRecordMoment;
    table.Reserve(m_remembered.size(), m_strNewKeys.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Of the rows of one path, the last remembered is the one the catalogue kept.
        const CNewRow& row = m_remembered[order[i]];
        if (i + 1 < order.size() && keyOf(m_remembered[order[i + 1]]) == keyOf(row)) {
            continue;
        }
        table.Append(keyOf(row), row.m_file);
    }
    order = {};
    m_remembered = {};
    m_strNewKeys = {};
    const std::string bytes = WriteDigestCache(table);
    table = CDigestCacheTable();

    const std::wstring temporary = path + L"." + NewRunId() + L".tmp";
    CFile file;
    try {
        CFileException openError;
        if (!file.Open(temporary.c_str(), CFile::modeCreateNew | CFile::modeWrite, &openError)) {
            *reason = GetSystemErrorText(static_cast<DWORD>(openError.m_lOsError));
            return false;
        }
        for (std::size_t done = 0; done < bytes.size(); done += kWriteChunk) {
            const std::size_t count = std::min(kWriteChunk, bytes.size() - done);
            file.Write(bytes.data() + done, static_cast<UINT>(count));
        }
        file.Flush();
        file.Close();
    } catch (const CFileException& error) {
        file.Abort();
        RemoveFile(temporary);
        *reason = error.GetErrorMessage();
        return false;
    }
    if (!MoveFileReplacing(temporary, path)) {
        *reason = GetSystemErrorText(GetLastError());
        RemoveFile(temporary);
        return false;
    }
    return true;
}
