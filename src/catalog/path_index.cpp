#include "catalog/path_index.h"

#include <utility>

#include "catalog/file_entry.h"
#include "framework/path.h"

namespace {

constexpr std::size_t kFirstSlots = 16;

}  // namespace

std::size_t CPathIndex::Hash(std::wstring_view path) {
    // 0 marks a free slot.
    const std::size_t hash = PathHash(path);
    return hash != 0 ? hash : 1;
}

bool CPathIndex::Find(std::wstring_view path, std::size_t hash, Position* found) const {
    if (m_nSize == 0) {
        return false;
    }
    for (std::size_t slot = Home(hash); m_slots[slot].m_nHash != 0; slot = Next(slot)) {
        if (m_slots[slot].m_nHash == hash &&
            IsSamePath((*m_slots[slot].m_position)->m_strFilePath, path)) {
            *found = m_slots[slot].m_position;
            return true;
        }
    }
    return false;
}

void CPathIndex::Insert(Position position, std::size_t hash) {
    if (2 * (m_nSize + 1) > m_slots.size()) {
        Rehash(m_slots.empty() ? kFirstSlots : 2 * m_slots.size());
    }
    Place({hash, position});
    ++m_nSize;
}

void CPathIndex::Place(const CSlot& slot) {
    std::size_t at = Home(slot.m_nHash);
    while (m_slots[at].m_nHash != 0) {
        at = Next(at);
    }
    m_slots[at] = slot;
}

void CPathIndex::Erase(Position position, std::size_t hash) {
    // The run from the home slot on reaches the position before any free slot.
    std::size_t slot = Home(hash);
    while (m_slots[slot].m_position != position) {
        slot = Next(slot);
    }
    // Backward shift: each later slot of the run whose home does not lie after the freed
    // slot moves into it, so that no run is broken and no lookup misses a position.
    for (std::size_t later = Next(slot); m_slots[later].m_nHash != 0; later = Next(later)) {
        const std::size_t home = Home(m_slots[later].m_nHash);
        const bool homeAfterFree =
            slot <= later ? (home > slot && home <= later) : (home > slot || home <= later);
        if (!homeAfterFree) {
            m_slots[slot] = m_slots[later];
            slot = later;
        }
    }
    m_slots[slot] = CSlot{};
    --m_nSize;
}

void CPathIndex::Clear() {
    m_slots.clear();
    m_nSize = 0;
}

void CPathIndex::Rehash(std::size_t count) {
    std::vector<CSlot> slots(count);
    std::swap(slots, m_slots);
    for (const CSlot& old : slots) {
        if (old.m_nHash != 0) {
            Place(old);
        }
    }
}
