// CPathIndex: the catalogue's entries found by their paths under IsSamePath.
//
// An open-addressing table, probed linearly, of each entry's place in the catalogue's list
// and the hash of its path. Looking up a path reads one run of adjacent slots and an
// entry's path only where the hashes agree, so that a path the catalogue does not hold,
// which is what almost every addition asks about, costs about one cache miss. The index
// holds no copy of any path.
#pragma once

#include <cstddef>
#include <list>
#include <string_view>
#include <vector>

class CFileEntry;

class CPathIndex {
  public:
    using Position = std::list<CFileEntry*>::iterator;

    // The hash of `path` that Find and Insert take, so that an addition, which looks its
    // path up and then inserts it, hashes it once.
    static std::size_t Hash(std::wstring_view path);

    // Stores in `found` the position whose entry's path is `path`, whose Hash is `hash`;
    // false when none is.
    bool Find(std::wstring_view path, std::size_t hash, Position* found) const;
    // Adds `position`, whose entry's path no position held has and has the Hash `hash`.
    // Throws std::bad_alloc, leaving the index as it was, when the index cannot grow.
    void Insert(Position position, std::size_t hash);
    // Removes `position`, which the index holds, and whose entry's path has the Hash `hash`.
    void Erase(Position position, std::size_t hash);
    void Clear();
    std::size_t Size() const { return m_nSize; }

  private:
    struct CSlot {
        // The hash of the entry's path, never 0; 0 marks a free slot.
        std::size_t m_nHash = 0;
        Position m_position;
    };

    std::size_t Home(std::size_t hash) const { return hash & (m_slots.size() - 1); }
    std::size_t Next(std::size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }
    // Stores `slot` in the first free slot of its run, which there is room for.
    void Place(const CSlot& slot);
    // Moves every position into `count` slots, a power of two.
    void Rehash(std::size_t count);

    // A power of two of slots, at most half of them used; empty before the first insertion.
    std::vector<CSlot> m_slots;
    std::size_t m_nSize = 0;
};
