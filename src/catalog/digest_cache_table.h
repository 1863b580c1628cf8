// CDigestCacheTable: what a digest cache holds, and its file format.
//
// The file, every number little-endian:
//
//   magic          8 bytes "TNVDCACH"
//   format         u32, kDigestCacheFormat
//   scale          u32, the stamp ticks per second of the platform that wrote it
//   record moment  i64, in stamp ticks: taken before any file of the run was examined
//   count          u64, the number of entries
//   entries        count times, keys in strictly increasing byte order:
//     key length   u32, then the key's bytes (see DigestCacheKey)
//     stamp        u64 volume, u64 index, u64 length, i64 write time, i64 change time
//     digest       16 bytes, the MD5 in the order MD5Text prints it
//     length       u64, the entry's length
//     last write   u64, the entry's FILETIME, high half first in value
//     version      u32 high word, u32 low word, u8 flags (bit 0: a version was read;
//                  no other bit may be set)
//   checksum       u64, CDigestCacheChecksum of every byte before it
//
// The reader trusts nothing: any other byte sequence is refused with where and why.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/file_stamp.h"
#include "framework/platform_types.h"

// 3: entries remembered by the file system's clock (see digest_cache.h); those of 2 were
// judged by the host's clock alone and are not trusted.
inline constexpr std::uint32_t kDigestCacheFormat = 3;
// The first bytes of every cache file.
inline constexpr std::string_view kDigestCacheMagic = "TNVDCACH";

// What measuring produced for one file, and the stamp it had before it was measured.
struct CRememberedFile {
    CFileStamp m_stamp;
    unsigned char m_digest[16] = {};
    std::uint64_t m_nLength = 0;
    FILETIME m_ftLastWrite{};
    DWORD m_dwVersionMS = 0;
    DWORD m_dwVersionLS = 0;
    bool m_bHasVersion = false;
};

// The entries are kept in the file's own form, each entry's bytes as the file holds them,
// so that a table read from a file is that file's bytes and the places of its entries.
// Those bytes are shared, never changed: a table that takes entries of a table read from a
// file shares its bytes and keeps only the entries' places.
class CDigestCacheTable {
  public:
    // The moment the table's run began, in stamp ticks.
    std::int64_t m_nRecordMoment = 0;

    // Appends `file` under `key`; keys must come in strictly increasing byte order.
    // Returns false, appending nothing, when `key` does not come after the last one.
    bool Append(std::string_view key, const CRememberedFile& file);
    // Appends `file` under `key` in any order; call SortByKey before the table is read.
    void Add(std::string_view key, const CRememberedFile& file);
    // Appends entry `index` of `other` as Add would. An entry of the bytes that `other` was
    // read from is shared, when this table shares no other file's bytes; any other entry is
    // copied. Safe while other threads read `other`.
    void AddEntryOf(const CDigestCacheTable& other, std::size_t index);
    // Puts the entries in key order and keeps, of the entries of one key, the last added.
    void SortByKey();
    // Makes room for `entries` entries.
    void Reserve(std::size_t entries);
    // Stores in `file` the file remembered under `key`, and in `index`, when given, its
    // entry's place; false when there is none.
    bool Find(std::string_view key, CRememberedFile* file, std::size_t* index = nullptr) const;
    std::size_t Size() const { return m_entries.size(); }
    std::string_view KeyAt(std::size_t index) const;
    CRememberedFile FileAt(std::size_t index) const;
    // The bytes of entry `index` as the file holds them, and of all entries.
    std::string_view EntryAt(std::size_t index) const;
    std::size_t EntryBytes() const;
    // Whether the table, sorted, holds every entry of `read`, a table read from a file, and
    // no other: it would write that file again but for its record moment.
    bool HoldsExactly(const CDigestCacheTable& read) const;

  private:
    friend bool ReadDigestCache(std::shared_ptr<const void> owner, std::string_view bytes,
                                CDigestCacheTable* table, std::string* error);

    // Where the entry at `place` (an element of m_entries) starts, and the bytes it lies in.
    std::string_view BytesAt(std::uint64_t place, std::size_t* start) const;

    // The bytes of a file the table was read from, or whose entries it took, and what
    // keeps them.
    std::shared_ptr<const void> m_loaded;
    std::string_view m_loadedBytes;
    // The bytes of the entries added, one after the other.
    std::string m_strBytes;
    // Where each entry starts, in the table's order: in m_loaded with kInLoaded set, else in
    // m_strBytes.
    std::vector<std::uint64_t> m_entries;
};

// The key of the file at `path`: each code unit of the path as the UTF-8 bytes of its
// value, lone surrogates included, so that every path has its own key.
std::string DigestCacheKey(const std::wstring& path);

// Hands the bytes of the cache file for `table` to `write`, a run at a time and in order,
// so that the whole file is never held in memory.
void WriteDigestCache(const CDigestCacheTable& table,
                      const std::function<void(std::string_view)>& write);
// The bytes of the cache file for `table`.
std::string WriteDigestCache(const CDigestCacheTable& table);

// The checksum of a cache file's bytes before the checksum, fed in runs of any length.
// The bytes are read as little-endian 64-bit words, the last one completed with zero bytes;
// word i goes to lane i mod 4, and each lane, starting at kFirst + its number, takes each
// of its words w as Step(h, w). The checksum is lane 0 stepped with lanes 1, 2 and 3 and
// then the number of bytes. Four lanes of one multiply per word keep the checksum far
// faster than the disk; a change in any one word always changes it.
class CDigestCacheChecksum {
  public:
    void Add(std::string_view bytes);
    std::uint64_t Value() const;

    static constexpr std::uint64_t kFirst = 0xcbf29ce484222325ULL;
    static std::uint64_t Step(std::uint64_t hash, std::uint64_t word) {
        const std::uint64_t mixed = (hash ^ word) * 0x9e3779b97f4a7c15ULL;
        return (mixed << 31) | (mixed >> 33);
    }

  private:
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kBlock = 8 * kLanes;
    // Takes the whole blocks of `bytes`, and returns how many bytes that was.
    std::size_t AddBlocks(std::string_view bytes);

    std::uint64_t m_lanes[kLanes] = {kFirst, kFirst + 1, kFirst + 2, kFirst + 3};
    std::uint64_t m_nBytes = 0;
    // The bytes of a block not yet whole.
    unsigned char m_pending[kBlock] = {};
    std::size_t m_nPending = 0;
};

// Reads the cache file `bytes`, which `owner` keeps, into `table`, which keeps `owner`.
// Returns false with `error` saying where and why ("at byte 17: ...") when the bytes are not
// a whole cache file of this format and this platform's scale; `table` is then empty.
bool ReadDigestCache(std::shared_ptr<const void> owner, std::string_view bytes,
                     CDigestCacheTable* table, std::string* error);
// ReadDigestCache of `bytes`, which `table` keeps.
bool ReadDigestCache(std::string bytes, CDigestCacheTable* table, std::string* error);
