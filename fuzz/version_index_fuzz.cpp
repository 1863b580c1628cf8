// The version file reader on any bytes: pairs only on success, each with its own kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "manifest/version_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<CVersionPair> pairs;
    std::string error;
    const bool read = ReadVersionIndex(std::string_view(reinterpret_cast<const char*>(data), size),
                                       &pairs, &error);
    if (!read) {
        // A failed read must leave `pairs` empty and give a reason; missing either one aborts.
        if (!pairs.empty() || error.empty()) {
            std::abort();
        }
        return 0;
    }
    std::set<std::string> kinds;
    for (const CVersionPair& pair : pairs) {
        // The `second` of insert() is false for a kind already in the set, so a repeated kind
        // aborts just as an empty one does.
        if (pair.strKind.empty() || !kinds.insert(pair.strKind).second) {
            std::abort();
        }
    }
    // A reader that finds no pair has to report failure, not an empty success.
    if (pairs.empty()) {
        std::abort();
    }
    return 0;
}
