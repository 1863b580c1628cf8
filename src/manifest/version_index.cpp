/*
 * Turns the text of a version file into a list of pairs. SectionKeys makes one pass over the lines
 * and maps the lower-case keys of the section to their values; ReadVersionIndex then looks up
 * Count and the numbered keys in that map. The values are views into the caller's bytes, so those
 * must stay alive during the call; only the finished pairs are copies. Faults in the text end in
 * the fail lambda, which empties the pairs and sets the error.
 */
#include "manifest/version_index.h"

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::string_view kSection = "VersionInfo";

// The blanks that the profile functions trim.
constexpr std::string_view kBlanks = " \t\v\f\x1A";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    // Text of blanks alone ends here, so the search from the back below always finds a character.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Only A to Z change, whatever the locale, so keys compare the same on every system.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// A value as the profile functions return it: up to a NUL, trimmed, one pair of matching
// quotes dropped.
std::string_view Value(std::string_view text) {
    // The cut at the NUL comes before the trim, so blanks in front of the NUL go too. Without a
    // NUL, find gives npos and the whole text is kept.
    text = Trim(text.substr(0, text.find('\0')));
    // The length check keeps a lone quote from being taken as its own partner. Blanks inside the
    // quotes stay, as nothing is trimmed afterwards.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front()) {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

// The keys of the first section named kSection, by lower-case name, and the number of
// lines of the text.
std::unordered_map<std::string, std::string_view> SectionKeys(std::string_view bytes,
                                                              size_t* lineCount,
                                                              bool* sectionFound) {
    std::unordered_map<std::string, std::string_view> keys;
    // The state moves only forward, so a second section of the same name is not read.
    enum { before, inside, after } state = before;
    *lineCount = 0;
    size_t position = 0;
    while (position < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", position);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        const std::string_view line = Trim(bytes.substr(position, end - position));
        position = end;
        if (position < bytes.size()) {
            // CR LF is skipped as one line end; otherwise it would count as two lines and raise
            // the limit for Count.
            position += bytes.substr(position, 2) == "\r\n" ? 2 : 1;
        }
        // Blank lines and lines of other sections count too, so the total is an upper bound and
        // not the number of keys.
        ++*lineCount;
        if (!line.empty() && line.front() == '[') {
            const size_t close = line.rfind(']');
            // For "[VersionInfo]" the last bracket is at 12, so 11 characters are taken from 1 on.
            // Without a closing bracket the rest of the line is the name.
            const std::string_view name = Trim(line.substr(
                1, close == std::string_view::npos || close == 0 ? line.size() - 1 : close - 1));
            const bool ours = LowerAscii(name) == LowerAscii(kSection);
            if (state == inside) {
                state = after;
            } else if (state == before && ours) {
                state = inside;
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (state == inside && equals != std::string_view::npos) {
            // try_emplace leaves an existing entry alone, which makes the first key of a name
            // count.
            keys.try_emplace(LowerAscii(Trim(line.substr(0, equals))),
                             Value(line.substr(equals + 1)));
        }
    }
    *sectionFound = state != before;
    return keys;
}

// `text` as a whole number from 1 to `limit`; 0 when it is not one.
size_t CountValue(std::string_view text, size_t limit) {
    // The length limit covers leading zeros too: "00000000001" has 11 characters and is refused.
    if (text.empty() || text.size() > 10) {
        return 0;
    }
    size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    // Zero serves as the refusal, so a written 0 and a number above the limit look the same to the
    // caller.
    return value <= limit ? value : 0;
}

}  // namespace

bool ReadVersionIndex(std::string_view bytes, std::vector<CVersionPair>* pairs,
                      std::string* error) {
    pairs->clear();
    size_t lineCount = 0;
    bool sectionFound = false;
    const auto keys = SectionKeys(bytes, &lineCount, &sectionFound);
    const auto fail = [&](std::string what) {
        pairs->clear();
        *error = std::move(what);
        return false;
    };
    if (!sectionFound) {
        return fail("no section [VersionInfo]");
    }
    const auto count = keys.find("count");
    if (count == keys.end()) {
        return fail("no Count in [VersionInfo]");
    }
    // Each pair takes two lines, so a larger Count cannot be met.
    const size_t number = CountValue(count->second, lineCount / 2);
    if (number == 0) {
        // At most 20 characters of the value are quoted, so a huge value cannot swell the message.
        return fail("Count=" + std::string(count->second.substr(0, 20)) +
                    " is not a number of pairs from 1 to " + std::to_string(lineCount / 2));
    }
    std::unordered_set<std::string_view> kinds;
    for (size_t n = 1; n <= number; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        const auto kind = keys.find("kindid" + suffix);
        const auto md5 = keys.find("md5" + suffix);
        if (kind == keys.end() || md5 == keys.end()) {
            return fail("Count=" + std::to_string(number) + " but KindID" + suffix + " or MD5" +
                        suffix + " is missing");
        }
        // Only the kind must have text; an empty MD5 value is accepted and passed on.
        if (kind->second.empty()) {
            return fail("KindID" + suffix + " is empty");
        }
        // insert reports false when the kind is already there. The comparison is by exact bytes,
        // so "A" and "a" are two kinds.
        if (!kinds.insert(kind->second).second) {
            return fail("KindID" + suffix + " repeats the kind of an earlier pair");
        }
        pairs->push_back({std::string(kind->second), std::string(md5->second)});
    }
    return true;
}
