// The "did you mean" of the command line: the known name nearest to a mistyped one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The edit distance between `a` and `b`: the fewest insertions, deletions, replacements and
// swaps of two neighbouring characters (bytes) that turn one into the other.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The name of `names` nearest to `word` by EditDistance, when it is near enough to be what
// was meant (at most 2 edits, and fewer than half of `word`'s length); empty otherwise. The
// first of equally near names wins.
std::string NearestName(std::string_view word, const std::vector<std::string>& names);
