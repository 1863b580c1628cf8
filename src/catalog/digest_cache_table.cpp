/*
 * Encodes digest cache entries into the file's little-endian form, finds them again without
 * unpacking the table, and writes and checks whole cache files. Entries come in through Add, which
 * encodes them into the table's own buffer, or through ReadDigestCache, which verifies a file and
 * keeps its bytes plus one tagged offset per entry; AddEntryOf passes entries between tables,
 * sharing the file's bytes where it can. Find and the file format both rest on key order, so
 * SortByKey must follow Add or AddEntryOf before either is used. The accessors decode without
 * bounds checks, relying on the checks ReadDigestCache made.
 */
#include "catalog/digest_cache_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::string_view kMagic = kDigestCacheMagic;
// magic, format, scale, record moment, count.
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 8 + 8;
// Everything of an entry but its key's bytes.
constexpr std::size_t kEntryBytes = 4 + 5 * 8 + 16 + 8 + 8 + 4 + 4 + 1;
constexpr std::size_t kChecksumBytes = 8;
// The reader refuses an entry with any other bit set, so a further flag cannot be written without
// readers of this form rejecting the file.
constexpr unsigned char kHasVersion = 1;
// What WriteDigestCache gathers before it hands the bytes on.
constexpr std::size_t kWriteRun = 1 << 20;
// Marks an entry's start as a place in the bytes read from a file.
constexpr std::uint64_t kInLoaded = 1ULL << 63;

// Appends the low `bytes` bytes of `value`, lowest first, and drops the rest; `bytes` is at most
// 8, the size of the buffer. Put(out, 0x0102, 4) appends 02 01 00 00.
void Put(std::string& out, std::uint64_t value, int bytes) {
    char little[8];
    for (int i = 0; i < bytes; ++i) {
        little[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    out.append(little, static_cast<std::size_t>(bytes));
}

// The high half is widened before the shift, since a 32-bit value cannot be shifted by 32. FileAt
// splits the value again.
std::uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Takes little-endian numbers and byte runs from the front of the bytes, saying where a
// shortage was met.
class CCursor {
  public:
    // Starting at `offset` rather than cutting the front off keeps Offset() counted from the start
    // of the bytes, as error texts and entry places need it.
    explicit CCursor(std::string_view bytes, std::size_t offset = 0)
        : m_bytes(bytes), m_nOffset(offset) {}

    std::size_t Offset() const { return m_nOffset; }
    // Holds as long as the offset has not passed the end; beyond it the subtraction would wrap to
    // a huge number.
    std::size_t Left() const { return m_bytes.size() - m_nOffset; }

    // Nothing here checks the length: the caller makes sure that `bytes` bytes are left. The cast
    // through unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher
    // bits.
    std::uint64_t Take(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_bytes[m_nOffset + i]))
                     << (8 * i);
        }
        m_nOffset += static_cast<std::size_t>(bytes);
        return value;
    }

    // The run is a view into the same bytes, not a copy. The offset moves by the full `count` even
    // if substr had to shorten the run, so callers compare with Left() first.
    std::string_view TakeBytes(std::size_t count) {
        const std::string_view run = m_bytes.substr(m_nOffset, count);
        m_nOffset += count;
        return run;
    }

    // An entry's key: its length, then its bytes.
    std::string_view TakeKey() { return TakeBytes(static_cast<std::size_t>(Take(4))); }

  private:
    std::string_view m_bytes;
    std::size_t m_nOffset = 0;
};

// Empties the table, so that a refused file leaves nothing half read, and returns false, so that a
// check can refuse and leave in one statement.
bool Fail(std::size_t offset, const std::string& why, CDigestCacheTable* table,
          std::string* error) {
    *table = CDigestCacheTable();
    *error = "at byte " + std::to_string(offset) + ": " + why;
    return false;
}

}  // namespace

// Leaves m_nBytes and m_nPending to Add. The words are copied out with memcpy because a run may
// start at any address. Of 100 bytes it takes three blocks and returns 96.
std::size_t CDigestCacheChecksum::AddBlocks(std::string_view bytes) {
    static_assert(std::endian::native == std::endian::little, "words are read as they lie");
    std::size_t at = 0;
    for (; bytes.size() - at >= kBlock; at += kBlock) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at + 8 * lane, 8);
            m_lanes[lane] = Step(m_lanes[lane], word);
        }
    }
    return at;
}

// The result does not depend on how the bytes are split into runs. After a run of 20 bytes, a run
// of 50 first gives 12 to complete the pending block; of the other 38, 32 go straight to the lanes
// and 6 become pending.
void CDigestCacheChecksum::Add(std::string_view bytes) {
    m_nBytes += bytes.size();
    if (m_nPending > 0) {
        const std::size_t taken = std::min(bytes.size(), kBlock - m_nPending);
        std::memcpy(m_pending + m_nPending, bytes.data(), taken);
        m_nPending += taken;
        bytes.remove_prefix(taken);
        // The block is still not whole. Going on would set m_nPending to the length of the now
        // empty run and lose the bytes gathered.
        if (m_nPending < kBlock) {
            return;
        }
        AddBlocks({reinterpret_cast<const char*>(m_pending), kBlock});
        m_nPending = 0;
    }
    bytes.remove_prefix(AddBlocks(bytes));
    if (!bytes.empty()) {
        // Fewer than kBlock bytes are left after AddBlocks, so they fit.
        std::memcpy(m_pending, bytes.data(), bytes.size());
    }
    m_nPending = bytes.size();
}

// Finishes a copy, so the padding does not enter the running state and more bytes may be added
// afterwards. With 10 bytes pending, lanes 0 and 1 each take a word, the second one ending in six
// zero bytes.
std::uint64_t CDigestCacheChecksum::Value() const {
    CDigestCacheChecksum last = *this;
    if (last.m_nPending > 0) {
        std::memset(last.m_pending + last.m_nPending, 0, kBlock - last.m_nPending);
        // Only the words that hold pending bytes are taken.
        for (std::size_t lane = 0; 8 * lane < last.m_nPending; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, last.m_pending + 8 * lane, 8);
            last.m_lanes[lane] = Step(last.m_lanes[lane], word);
        }
    }
    std::uint64_t hash = last.m_lanes[0];
    for (std::size_t lane = 1; lane < kLanes; ++lane) {
        hash = Step(hash, last.m_lanes[lane]);
    }
    // The byte count tells apart contents that differ only in zero bytes at the end, which the
    // padding would otherwise make equal.
    return Step(hash, m_nBytes);
}

bool CDigestCacheTable::Append(std::string_view key, const CRememberedFile& file) {
    // The key's length is stored in four bytes, hence the limit. Comparing with the last key alone
    // is enough when the table is already in order, and it refuses a duplicate too; an empty table
    // takes any key, even an empty one.
    if (key.size() > UINT32_MAX || (!m_entries.empty() && !(KeyAt(m_entries.size() - 1) < key))) {
        return false;
    }
    Add(key, file);
    return true;
}

// The order and widths of the fields must match FileAt, kEntryBytes and the skip in
// ReadDigestCache. A key of 10 bytes makes an entry of 95: 85 fixed bytes and the key.
void CDigestCacheTable::Add(std::string_view key, const CRememberedFile& file) {
    // Taken before anything is appended, so it is the entry's start; without kInLoaded it means a
    // place in m_strBytes.
    m_entries.push_back(m_strBytes.size());
    Put(m_strBytes, key.size(), 4);
    m_strBytes.append(key);
    Put(m_strBytes, file.m_stamp.m_identity.m_nVolume, 8);
    Put(m_strBytes, file.m_stamp.m_identity.m_nIndex, 8);
    Put(m_strBytes, file.m_stamp.m_nLength, 8);
    Put(m_strBytes, static_cast<std::uint64_t>(file.m_stamp.m_nWriteTime), 8);
    Put(m_strBytes, static_cast<std::uint64_t>(file.m_stamp.m_nChangeTime), 8);
    m_strBytes.append(reinterpret_cast<const char*>(file.m_digest), sizeof file.m_digest);
    Put(m_strBytes, file.m_nLength, 8);
    Put(m_strBytes, FileTimeValue(file.m_ftLastWrite), 8);
    Put(m_strBytes, file.m_dwVersionMS, 4);
    Put(m_strBytes, file.m_dwVersionLS, 4);
    Put(m_strBytes, file.m_bHasVersion ? kHasVersion : 0, 1);
}

void CDigestCacheTable::AddEntryOf(const CDigestCacheTable& other, std::size_t index) {
    const std::uint64_t start = other.m_entries[index];
    // A tagged place does not say which file it belongs to, so one table can point into the bytes
    // of just one file. An entry from a second file falls through to the copy below.
    if ((start & kInLoaded) != 0 && (!m_loaded || m_loaded == other.m_loaded)) {
        // Sharing the owner keeps the bytes alive even after `other` is destroyed or read anew.
        m_loaded = other.m_loaded;
        m_loadedBytes = other.m_loadedBytes;
        m_entries.push_back(start);
        return;
    }
    // An entry holds no offsets, so its bytes mean the same wherever they are copied.
    const std::string_view entry = other.EntryAt(index);
    m_entries.push_back(m_strBytes.size());
    m_strBytes.append(entry);
}

// Compares the owner and the places, not the contents: the same file read twice gives two owners
// and so false. An added entry also makes it false, even one that SortByKey has dropped, since its
// bytes stay in m_strBytes.
bool CDigestCacheTable::HoldsExactly(const CDigestCacheTable& read) const {
    return read.m_loaded && m_loaded == read.m_loaded && m_strBytes.empty() &&
           m_entries == read.m_entries;
}

void CDigestCacheTable::SortByKey() {
    const auto keyOf = [&](std::uint64_t place) {
        std::size_t start = 0;
        const std::string_view bytes = BytesAt(place, &start);
        return CCursor(bytes, start).TakeKey();
    };
    // The bytes read from a file hold their keys in strictly increasing order: two entries
    // there compare by their places, without reading the keys.
    const auto before = [&](std::uint64_t a, std::uint64_t b) {
        // The tag survives the AND just when both places lie in the file's bytes; any other pair
        // is compared by its keys.
        return (a & b & kInLoaded) != 0 ? a < b : keyOf(a) < keyOf(b);
    };
    // Stable, so that of the entries of one key the one added last stays last.
    std::stable_sort(m_entries.begin(), m_entries.end(), before);
    // An entry stays when the next one has a greater key or there is none, so the last of a run of
    // equal keys survives: a, b, b, c keeps a, the second b and c. Writing in place is fine
    // because `kept` never passes `i`. Dropped entries lose their place, not their bytes.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (i + 1 == m_entries.size() || before(m_entries[i], m_entries[i + 1])) {
            m_entries[kept++] = m_entries[i];
        }
    }
    m_entries.resize(kept);
}

void CDigestCacheTable::Reserve(std::size_t entries) {
    m_entries.reserve(entries);
}

// A view into m_strBytes holds until the next entry is added, which may move the buffer; this goes
// for the views that KeyAt and EntryAt return as well.
std::string_view CDigestCacheTable::BytesAt(std::uint64_t place, std::size_t* start) const {
    *start = static_cast<std::size_t>(place & ~kInLoaded);
    return (place & kInLoaded) != 0 ? m_loadedBytes : std::string_view(m_strBytes);
}

std::string_view CDigestCacheTable::KeyAt(std::size_t index) const {
    std::size_t start = 0;
    const std::string_view bytes = BytesAt(m_entries[index], &start);
    return CCursor(bytes, start).TakeKey();
}

CRememberedFile CDigestCacheTable::FileAt(std::size_t index) const {
    std::size_t start = 0;
    const std::string_view bytes = BytesAt(m_entries[index], &start);
    CCursor cursor(bytes, start);
    // The key has no fixed length, so it must be passed over to reach the fields after it.
    cursor.TakeKey();
    CRememberedFile file;
    file.m_stamp.m_identity.m_nVolume = cursor.Take(8);
    file.m_stamp.m_identity.m_nIndex = cursor.Take(8);
    file.m_stamp.m_nLength = cursor.Take(8);
    file.m_stamp.m_nWriteTime = static_cast<std::int64_t>(cursor.Take(8));
    file.m_stamp.m_nChangeTime = static_cast<std::int64_t>(cursor.Take(8));
    const std::string_view digest = cursor.TakeBytes(sizeof file.m_digest);
    std::memcpy(file.m_digest, digest.data(), sizeof file.m_digest);
    file.m_nLength = cursor.Take(8);
    const std::uint64_t lastWrite = cursor.Take(8);
    // FILETIME has its low half first; the narrowing cast cuts the high half off.
    file.m_ftLastWrite = {static_cast<DWORD>(lastWrite), static_cast<DWORD>(lastWrite >> 32)};
    file.m_dwVersionMS = static_cast<DWORD>(cursor.Take(4));
    file.m_dwVersionLS = static_cast<DWORD>(cursor.Take(4));
    file.m_bHasVersion = cursor.Take(1) == kHasVersion;
    return file;
}

std::string_view CDigestCacheTable::EntryAt(std::size_t index) const {
    std::size_t start = 0;
    const std::string_view bytes = BytesAt(m_entries[index], &start);
    const std::string_view key = CCursor(bytes, start).TakeKey();
    // kEntryBytes already counts the four bytes of the key's length, so adding the key's own size
    // gives the whole entry.
    return bytes.substr(start, key.size() + kEntryBytes);
}

// Sums the entries still in the table, so bytes of entries that SortByKey dropped are not counted.
std::size_t CDigestCacheTable::EntryBytes() const {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        bytes += EntryAt(i).size();
    }
    return bytes;
}

// A binary search, so the table must be in key order. When the key is not found, `file` and
// `index` are left as they were.
bool CDigestCacheTable::Find(std::string_view key, CRememberedFile* file,
                             std::size_t* index) const {
    std::size_t low = 0;
    std::size_t high = m_entries.size();
    // Entries before `low` have smaller keys, and those from `high` on do not. Looking for d among
    // b, d, f: middle 1 sets `high` to 1, middle 0 sets `low` to 1, and entry 1 is compared for
    // equality.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (KeyAt(middle) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == m_entries.size() || KeyAt(low) != key) {
        return false;
    }
    *file = FileAt(low);
    if (index) {
        *index = low;
    }
    return true;
}

// Encodes unit by unit and does not join surrogate pairs: 0xE9 becomes C3 A9, while the surrogate
// 0xD83D becomes ED A0 BD by itself. Keys may therefore not be valid UTF-8 and serve for
// comparing, not for display.
std::string DigestCacheKey(const std::wstring& path) {
    std::string key;
    key.reserve(path.size());
    for (const wchar_t unit : path) {
        const auto value = static_cast<std::uint32_t>(unit);
        if (value < 0x80) {
            key.push_back(static_cast<char>(value));
        } else if (value < 0x800) {
            key.push_back(static_cast<char>(0xC0 | (value >> 6)));
            key.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else if (value < 0x10000) {
            key.push_back(static_cast<char>(0xE0 | (value >> 12)));
            key.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            key.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else {
            // Up to 36 bits: the lead byte 0xF8 is followed by six bytes of six bits.
            key.push_back(static_cast<char>(0xF8));
            // Starting at 30 covers all 32 bits of the value. 0x1F600 becomes F8 80 80 80 9F 98
            // 80, seven bytes where UTF-8 has four.
            for (int shift = 30; shift >= 0; shift -= 6) {
                key.push_back(static_cast<char>(0x80 | ((value >> shift) & 0x3F)));
            }
        }
    }
    return key;
}

// Writes the entries in the order the table has them, without checking it; a table left unsorted
// would give a file that ReadDigestCache refuses.
void WriteDigestCache(const CDigestCacheTable& table,
                      const std::function<void(std::string_view)>& write) {
    std::string out;
    // A run passes kWriteRun by less than one entry, so with twice the room the buffer does not
    // grow unless a single entry is larger than 1 MiB.
    out.reserve(2 * kWriteRun);
    CDigestCacheChecksum checksum;
    const auto handOn = [&] {
        // The checksum must take the run before it is cleared.
        checksum.Add(out);
        write(out);
        out.clear();
    };
    out.append(kMagic);
    Put(out, kDigestCacheFormat, 4);
    Put(out, static_cast<std::uint64_t>(kFileStampTicksPerSecond), 4);
    Put(out, static_cast<std::uint64_t>(table.m_nRecordMoment), 8);
    Put(out, table.Size(), 8);
    for (std::size_t i = 0; i < table.Size(); ++i) {
        out.append(table.EntryAt(i));
        if (out.size() >= kWriteRun) {
            handOn();
        }
    }
    // The last run is summed before the checksum is appended, as the checksum covers just the
    // bytes before itself.
    checksum.Add(out);
    Put(out, checksum.Value(), 8);
    write(out);
}

std::string WriteDigestCache(const CDigestCacheTable& table) {
    std::string bytes;
    WriteDigestCache(table, [&](std::string_view run) { bytes.append(run); });
    return bytes;
}

bool ReadDigestCache(std::string bytes, CDigestCacheTable* table, std::string* error) {
    auto owner = std::make_shared<const std::string>(std::move(bytes));
    // Taken from the string in its final home and before `owner` is moved from: moving the shared
    // pointer leaves the string where it is, whereas moving a short string would have moved its
    // characters.
    const std::string_view view = *owner;
    return ReadDigestCache(std::move(owner), view, table, error);
}

// Fills the table after the last check has passed, so every later access can rely on entries that
// lie whole within the bytes and on keys in strict order.
bool ReadDigestCache(std::shared_ptr<const void> owner, std::string_view bytes,
                     CDigestCacheTable* table, std::string* error) {
    *table = CDigestCacheTable();
    // At least 32 + 8 = 40 bytes, which makes the header's fields below readable without further
    // checks.
    if (bytes.size() < kHeaderBytes + kChecksumBytes) {
        return Fail(bytes.size(), "the file ends before its header does", table, error);
    }
    if (bytes.substr(0, kMagic.size()) != kMagic) {
        return Fail(0, "not a digest cache", table, error);
    }
    // The format before the checksum, whose reckoning it may change.
    const std::string_view body = bytes.substr(0, bytes.size() - kChecksumBytes);
    // Reads from the body alone, so the checksum's bytes cannot be taken for part of an entry.
    CCursor cursor(body, kMagic.size());
    const std::uint64_t format = cursor.Take(4);
    if (format != kDigestCacheFormat) {
        return Fail(
            8, "format " + std::to_string(format) + ", not " + std::to_string(kDigestCacheFormat),
            table, error);
    }
    CDigestCacheChecksum checksum;
    checksum.Add(body);
    if (CCursor(bytes, body.size()).Take(8) != checksum.Value()) {
        return Fail(body.size(), "the checksum does not match the contents", table, error);
    }
    const std::uint64_t scale = cursor.Take(4);
    if (scale != static_cast<std::uint64_t>(kFileStampTicksPerSecond)) {
        return Fail(12, "written on another platform", table, error);
    }
    const auto recordMoment = static_cast<std::int64_t>(cursor.Take(8));
    const std::uint64_t count = cursor.Take(8);
    // Dividing avoids the overflow that multiplying a huge count could cause, and bounds the
    // reserve below. With 200 bytes left, at most two entries of 85 bytes fit.
    if (count > cursor.Left() / kEntryBytes) {
        return Fail(24, "more entries than the file has bytes for", table, error);
    }
    std::vector<std::uint64_t> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::string_view lastKey;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t start = cursor.Offset();
        // Still needed for each entry, since the keys use up bytes that the check of the count did
        // not reckon with.
        if (cursor.Left() < kEntryBytes) {
            return Fail(start, "the entries end early", table, error);
        }
        const std::uint64_t keyLength = cursor.Take(4);
        // The check above left at least 81 bytes after the length, so the subtraction cannot wrap.
        // With 100 bytes left at the entry's start, 96 remain here and the key may have up to 15.
        if (keyLength > cursor.Left() - (kEntryBytes - 4)) {
            return Fail(start, "a key longer than the rest of the file", table, error);
        }
        const std::string_view key = cursor.TakeBytes(static_cast<std::size_t>(keyLength));
        // Tests `i` rather than an empty `lastKey`, because the first key may itself be empty.
        // Strict order also rules out duplicates, which SortByKey and Find rely on.
        if (i > 0 && !(lastKey < key)) {
            return Fail(start, "keys out of order", table, error);
        }
        lastKey = key;
        // Passes over the 80 bytes between the key and the flags; any values are accepted there.
        cursor.TakeBytes(kEntryBytes - 4 - 1);
        if ((cursor.Take(1) & ~std::uint64_t{kHasVersion}) != 0) {
            return Fail(cursor.Offset() - 1, "unknown flags", table, error);
        }
        // The body starts at the file's first byte, so `start` is equally a place in
        // m_loadedBytes.
        entries.push_back(start | kInLoaded);
    }
    if (cursor.Left() != 0) {
        return Fail(cursor.Offset(), "bytes after the last entry", table, error);
    }
    table->m_nRecordMoment = recordMoment;
    table->m_entries = std::move(entries);
    // The table now shares ownership of the bytes, which m_loadedBytes merely views.
    table->m_loaded = std::move(owner);
    table->m_loadedBytes = bytes;
    return true;
}
