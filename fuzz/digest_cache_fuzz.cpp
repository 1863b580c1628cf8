// The digest cache reader on any bytes, taken as they are and, so that the checksum does not
// stop every mutation, with their right checksum appended: a table only on success, and then
// one that writes back to the very same bytes, finds each of its entries at its own place,
// and gives the same bytes again when it is rebuilt entry by entry, in reverse and with
// every entry twice, as a run that recalls every file rebuilds it; a reason on failure;
// never a crash or an over-read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog/digest_cache_table.h"

namespace {

void Check(std::string_view bytes) {
    CDigestCacheTable table;
    std::string error;
    if (!ReadDigestCache(std::string(bytes), &table, &error)) {
        if (table.Size() != 0 || error.rfind("at byte ", 0) != 0) {
            std::abort();
        }
        return;
    }
    if (WriteDigestCache(table) != bytes) {
        std::abort();
    }
    CDigestCacheTable rebuilt;
    rebuilt.m_nRecordMoment = table.m_nRecordMoment;
    for (std::size_t i = table.Size(); i-- > 0;) {
        CRememberedFile found;
        std::size_t index = 0;
        if (!table.Find(table.KeyAt(i), &found, &index) || index != i) {
            std::abort();
        }
        rebuilt.AddEntryOf(table, i);
        rebuilt.AddEntryOf(table, i);
    }
    rebuilt.SortByKey();
    if (rebuilt.EntryBytes() != table.EntryBytes() || WriteDigestCache(rebuilt) != bytes) {
        std::abort();
    }
    // Entries of a table that was not read from a file are copied.
    CDigestCacheTable added;
    for (std::size_t i = 0; i < table.Size(); ++i) {
        added.Add(table.KeyAt(i), table.FileAt(i));
    }
    CDigestCacheTable copied;
    copied.m_nRecordMoment = table.m_nRecordMoment;
    for (std::size_t i = added.Size(); i-- > 0;) {
        copied.AddEntryOf(added, i);
        copied.AddEntryOf(rebuilt, i);
    }
    copied.SortByKey();
    if (WriteDigestCache(copied) != bytes) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes);
    std::string sealed(bytes);
    CDigestCacheChecksum summed;
    summed.Add(bytes);
    const std::uint64_t checksum = summed.Value();
    for (int i = 0; i < 8; ++i) {
        sealed.push_back(static_cast<char>(checksum >> (8 * i)));
    }
    Check(sealed);
    return 0;
}
