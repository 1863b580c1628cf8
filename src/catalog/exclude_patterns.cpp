/*
 * Parses exclude patterns into segments and tokens, and decides with them whether a path is
 * excluded. Add does the parsing and checking once, and AddLines feeds it the lines of a text.
 * IsExcluded splits a path at "/" and tries the patterns from the last added to the first, so the
 * order of adding is the order of precedence. MatchesPath and MatchesComponent run the same walk
 * at two levels: over components, where "**" is the star, and over code points, where "*" is.
 */
#include "catalog/exclude_patterns.h"

#include <algorithm>

#include "framework/path.h"

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The classic wildcard walk over `units` pattern units and `length` text units, which both
// matchers share: on a mismatch, the last star takes one more text unit and the match
// resumes after it. That is exact when every other unit matches exactly one text unit, and
// takes at most the product of the two lengths.
template <typename IsStar, typename Matches>
bool WildcardMatch(std::size_t units, std::size_t length, IsStar isStar, Matches matches) {
    // With "a*c" against "abbbc", "a" matches, the star first takes nothing, and "c" fails on each
    // "b" in turn. Each failure moves `resume` on by one, until "c" meets the last character and
    // both sides are used up.
    std::size_t t = 0;
    std::size_t s = 0;
    std::size_t star = kNone;
    std::size_t resume = 0;
    while (s < length) {
        // The star is tested before `matches`, which is therefore never asked about a star unit.
        if (t < units && isStar(t)) {
            star = t++;
            resume = s;
        } else if (t < units && matches(t, s)) {
            ++t;
            ++s;
        } else if (star != kNone) {
            // Only the last star is retried. What an earlier star took was the shortest run that
            // let the walk get this far, so giving it more could not help.
            t = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern has to be stars, which can match
    // nothing. An empty text comes straight here.
    while (t < units && isStar(t)) {
        ++t;
    }
    return t == units;
}

// The code points of `text`: on Windows a surrogate pair is one character, as elsewhere.
std::u32string CodePoints(std::wstring_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // For example 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half
            // without its partner is kept as a character of its own.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                points +=
                    0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
                continue;
            }
        }
        points += unit;
    }
    return points;
}

// `c` as IsSamePath compares it; the comparison folds no character beyond the 16-bit ones.
char32_t Fold(char32_t c) {
    // A character above 0xFFFF is returned as it is, because the cast would cut it off where
    // wchar_t has 16 bits.
    return c <= 0xFFFF ? static_cast<char32_t>(FoldPathCharacter(static_cast<wchar_t>(c))) : c;
}

// Turns code points back into wide text for the error messages, undoing CodePoints: where wchar_t
// has 16 bits, a character above 0xFFFF becomes a surrogate pair again.
std::wstring Quoted(std::u32string_view text) {
    std::wstring quoted = L"\"";
    for (const char32_t c : text) {
        if constexpr (sizeof(wchar_t) == 2) {
            if (c > 0xFFFF) {
                quoted += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
                quoted += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                continue;
            }
        }
        quoted += static_cast<wchar_t>(c);
    }
    return quoted + L"\"";
}

}  // namespace

// Everything is built in a local `result` that is stored only at the end, so an early return
// leaves the patterns as they were.
bool CExcludePatterns::Add(std::wstring_view text, std::wstring* error) {
    std::u32string pattern = CodePoints(text);
    // Trailing spaces go, unless a backslash escapes the last one.
    while (!pattern.empty() && pattern.back() == U' ') {
        // An odd number of backslashes before the last space escapes it; with an even number they
        // escape each other and the space goes. The bound keeps the index from running below the
        // start.
        std::size_t backslashes = 0;
        while (backslashes + 1 < pattern.size() &&
               pattern[pattern.size() - 2 - backslashes] == U'\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 1) {
            break;
        }
        pattern.pop_back();
    }
    CPattern result;
    // A view into `pattern`, which must not change from here on.
    std::u32string_view rest = pattern;
    if (!rest.empty() && rest.front() == U'!') {
        result.m_bNegated = true;
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        *error =
            result.m_bNegated ? L"\"!\" re-includes nothing" : L"an empty pattern matches nothing";
        return false;
    }
    // The components, each still with its backslashes.
    std::vector<std::u32string> components(1);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // An escape is copied as a pair, so that later steps can tell `\*` from `*` and an escaped
        // "/" does not split. Refusing a lone backslash at the end also means that the steps below
        // can read the character after a backslash without checking the length.
        if (rest[i] == U'\\') {
            if (i + 1 == rest.size()) {
                *error = L"it ends with a backslash that escapes nothing";
                return false;
            }
            components.back() += rest.substr(i, 2);
            ++i;
        } else if (rest[i] == U'/') {
            components.emplace_back();
        } else {
            components.back() += rest[i];
        }
    }
    bool anchored = false;
    // A "/" at either end leaves an empty component there: "tmp/" gives "tmp" and "", and
    // "/readme.txt" gives "" and "readme.txt". A bare "/" gives two; one is dropped here and the
    // other is refused below.
    if (components.size() > 1 && components.back().empty()) {
        result.m_bFoldersOnly = true;
        components.pop_back();
    }
    if (components.size() > 1 && components.front().empty()) {
        anchored = true;
        components.erase(components.begin());
    }
    if (components.size() == 1 && components[0].empty()) {
        *error = L"it names no item, only the added folder";
        return false;
    }
    if (std::any_of(components.begin(), components.end(),
                    [](const std::u32string& c) { return c.empty(); })) {
        *error = L"an empty component between two \"/\" matches nothing";
        return false;
    }
    // Counted after the ends were taken off, so "tmp/" stays unanchored while "app/games" is
    // anchored.
    anchored = anchored || components.size() > 1;
    if (!anchored) {
        // A leading any-folders segment lets an unanchored pattern match at any depth without a
        // special case in the matching.
        result.m_segments.push_back({true, {}});
    }
    for (const std::u32string& component : components) {
        if (component == U"**") {
            // Adjacent any-folders segments match the same as one, including the one put in front
            // of an unanchored pattern.
            if (result.m_segments.empty() || !result.m_segments.back().m_bAnyFolders) {
                result.m_segments.push_back({true, {}});
            }
            continue;
        }
        CSegment& segment = result.m_segments.emplace_back();
        const std::size_t n = component.size();
        for (std::size_t i = 0; i < n; ++i) {
            const char32_t c = component[i];
            if (c == U'\\') {
                segment.m_tokens.push_back({CToken::literal, component[++i], {}, false});
            } else if (c == U'*') {
                // Adjacent stars are merged, so "a**b" becomes the same tokens as "a*b".
                if (segment.m_tokens.empty() || segment.m_tokens.back().m_kind != CToken::anyRun) {
                    segment.m_tokens.push_back({CToken::anyRun, 0, {}, false});
                }
            } else if (c == U'?') {
                segment.m_tokens.push_back({CToken::anyCharacter, 0, {}, false});
            } else if (c == U'[') {
                CToken set{CToken::set, 0, {}, false};
                std::size_t j = i + 1;
                if (j < n && (component[j] == U'!' || component[j] == U'^')) {
                    set.m_bNegated = true;
                    ++j;
                }
                // A "]" at this position is a member and does not close the set, so "[]]" holds
                // "]" while "[]" is unclosed.
                const std::size_t first = j;
                // The member at `at`, its backslash skipped; `at` moves past it.
                const auto member = [&](std::size_t& at) -> char32_t {
                    if (component[at] == U'\\') {
                        ++at;
                    }
                    return component[at++];
                };
                bool closed = false;
                while (j < n) {
                    if (component[j] == U']' && j != first) {
                        closed = true;
                        break;
                    }
                    // Refused anywhere in a set, not only at its start. An escaped "[" does not
                    // get here as a "[", so `[\[:]` is accepted.
                    if (component[j] == U'[' && j + 1 < n && component[j + 1] == U':') {
                        *error =
                            L"character classes such as [:alpha:] are not supported; "
                            L"write the characters or a range, such as [a-zA-Z]";
                        return false;
                    }
                    const char32_t low = member(j);
                    char32_t high = low;
                    // A "-" makes a range only when a member follows it. In "[a-]" the next
                    // character is the closing "]", so "a" stands alone and "-" becomes a member
                    // in the next round.
                    if (j + 1 < n && component[j] == U'-' && component[j + 1] != U']') {
                        ++j;
                        high = member(j);
                        if (high < low) {
                            *error = L"the range " + Quoted(std::u32string{low, U'-', high}) +
                                     L" ends below its start";
                            return false;
                        }
                    }
                    // A single member is stored as a range from itself to itself.
                    set.m_ranges.emplace_back(low, high);
                }
                if (!closed) {
                    *error = L"the \"[\" in " + Quoted(component) + L" is not closed by a \"]\"";
                    return false;
                }
                segment.m_tokens.push_back(std::move(set));
                // `j` is at the closing "]", which the loop's own step then passes.
                i = j;
            } else {
                segment.m_tokens.push_back({CToken::literal, c, {}, false});
            }
        }
    }
    // "dir/**" matches what is inside the folder, not the folder itself.
    if (result.m_segments.size() > 1 && result.m_segments.back().m_bAnyFolders &&
        !result.m_segments[result.m_segments.size() - 2].m_bAnyFolders) {
        result.m_segments.insert(result.m_segments.end() - 1,
                                 CSegment{false, {{CToken::anyRun, 0, {}, false}}});
    }
    m_patterns.push_back(std::move(result));
    return true;
}

bool CExcludePatterns::AddLines(std::wstring_view text, std::wstring* error) {
    std::size_t number = 0;
    while (!text.empty()) {
        // Comments and blank lines are counted too, so the number in a message is that of the line
        // in the text.
        ++number;
        const std::size_t end = text.find(L'\n');
        std::wstring_view line = text.substr(0, end);
        text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == L'\r') {
            line.remove_suffix(1);
        }
        // A line of spaces has to be skipped here, since Add would trim it to nothing and refuse
        // it. A "#" counts only as the first character; after a space it is part of a pattern.
        if (line.empty() || line.front() == L'#' ||
            line.find_first_not_of(L' ') == std::wstring_view::npos) {
            continue;
        }
        if (!Add(line, error)) {
            *error = L"line " + std::to_wstring(number) + L": the pattern " +
                     Quoted(CodePoints(line)) + L" is malformed: " + *error;
            return false;
        }
    }
    return true;
}

// Only the item itself is matched, not the folders above it. With the pattern ".svn", "app/.svn/x"
// is not excluded here, so a caller has to stop at "app/.svn".
bool CExcludePatterns::IsExcluded(std::wstring_view path, bool isFolder) const {
    if (m_patterns.empty()) {
        return false;
    }
    std::vector<std::u32string> components;
    std::size_t start = 0;
    // A "/" at the end would add an empty component, and an empty path gives a single empty one.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L'/', start), path.size());
        components.push_back(CodePoints(path.substr(start, end - start)));
        start = end + 1;
    }
    // The first hit from the back decides. With "*.log" and then "!keep.log", "a/keep.log" meets
    // the second pattern first and is kept.
    for (auto pattern = m_patterns.rbegin(); pattern != m_patterns.rend(); ++pattern) {
        if ((!pattern->m_bFoldersOnly || isFolder) && MatchesPath(*pattern, components)) {
            return !pattern->m_bNegated;
        }
    }
    return false;
}

bool CExcludePatterns::MatchesComponent(const std::vector<CToken>& tokens,
                                        std::u32string_view text) {
    const auto matchesOne = [](const CToken& token, char32_t c) {
        switch (token.m_kind) {
            case CToken::literal:
                return Fold(token.m_char) == Fold(c);
            case CToken::anyCharacter:
                return true;
            case CToken::set:
                break;
            case CToken::anyRun:
                return false;
        }
        // A member matches when it compares the same as `c`: the candidates are `c`, its
        // fold and, for a lower-case ASCII letter, the upper-case one.
        const char32_t upper = c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
        bool in = false;
        for (const char32_t candidate : {c, Fold(c), upper}) {
            if (Fold(candidate) != Fold(c)) {
                continue;
            }
            for (const auto& [low, high] : token.m_ranges) {
                in = in || (candidate >= low && candidate <= high);
            }
        }
        // Negation is applied after all the candidates were tried, so a negated set refuses a
        // character if any form of it is a member.
        return in != token.m_bNegated;
    };
    return WildcardMatch(
        tokens.size(), text.size(),
        [&](std::size_t t) { return tokens[t].m_kind == CToken::anyRun; },
        [&](std::size_t t, std::size_t s) { return matchesOne(tokens[t], text[s]); });
}

bool CExcludePatterns::MatchesPath(const CPattern& pattern,
                                   const std::vector<std::u32string>& components) {
    const std::vector<CSegment>& segments = pattern.m_segments;
    return WildcardMatch(
        segments.size(), components.size(),
        [&](std::size_t t) { return segments[t].m_bAnyFolders; },
        [&](std::size_t t, std::size_t s) {
            // The walk calls this only for segments that are not any-folders ones, whose token
            // lists are empty.
            return MatchesComponent(segments[t].m_tokens, components[s]);
        });
}
