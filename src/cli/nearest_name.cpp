/*
 * Finds the name a mistyped word was likely meant to be. It fills an edit-distance table row by
 * row, keeping three rows instead of the whole table, and lets a candidate replace the best so far
 * only when it is strictly nearer.
 */
#include "cli/nearest_name.h"

#include <algorithm>

std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Three rows of the distance table: the one before the previous (for swaps), the
    // previous and the current.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // The two swaps rotate the rows: the finished row becomes previous, and the oldest is left
        // in current to be overwritten.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::string NearestName(std::string_view word, const std::vector<std::string>& names) {
    std::string nearest;
    std::size_t best = 3;
    for (const std::string& name : names) {
        const std::size_t distance = EditDistance(word, name);
        // Doubling avoids rounding: a 4-letter word accepts distance 1 but not 2, a 5-letter word
        // accepts 2.
        if (distance < best && distance * 2 < word.size()) {
            nearest = name;
            best = distance;
        }
    }
    return nearest;
}
