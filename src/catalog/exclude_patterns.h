// Exclude patterns: the basics of gitignore's, matched against the path of an item below
// the added folder, its components separated by "/".
//
// A pattern is made of components separated by "/":
// - `*` matches any run of characters within one component, `?` any one character, and
//   `[...]` one character of a set: characters and ranges such as `a-z`, the set negated by
//   a leading `!` or `^`, a `]` right after the opening (or the negation) taken as a member.
// - A component `**` matches any number of folders, none included; a trailing `/**` matches
//   everything inside a folder; elsewhere `**` is the same as `*`.
// - A trailing `/` makes the pattern match folders only.
// - A pattern with a `/` at its start or in its middle is anchored at the added folder;
//   one without matches an item at any depth (`Thumbs.db`, `.svn/`).
// - A leading `!` re-includes what an earlier pattern excluded, as in git; the last pattern
//   that matches decides. Nothing inside an excluded folder is looked at, so a file below
//   one cannot be re-included.
// - A backslash makes the character after it an ordinary one (`\*`, `\!`, `\#`, `\ `);
//   trailing spaces are dropped unless escaped.
// Characters are compared as IsSamePath compares them (ASCII case folded on Windows); a
// character is a code point, also where it takes two UTF-16 units. Left out, and refused as
// malformed when they are written: character classes such as `[:alpha:]`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CExcludePatterns {
  public:
    // Adds `pattern`. Returns false, adding nothing, when it is malformed: empty (or only
    // "!" or "/"), an unclosed `[`, a range whose end is below its start, a character class,
    // an empty component ("a//b"), a backslash at its end; `error` then says what is wrong
    // and where, in English.
    bool Add(std::wstring_view pattern, std::wstring* error);

    // Adds the patterns of a file's `text`, one a line (LF or CR LF); a line that starts
    // with `#` is a comment, and blank lines are skipped. Returns false at the first
    // malformed pattern, with `error` saying "line N: the pattern "..." is malformed: " and
    // what Add says; the patterns of the lines before it stay added.
    bool AddLines(std::wstring_view text, std::wstring* error);

    bool Empty() const { return m_patterns.empty(); }

    // Whether the item at `path` (below the added folder, "/" between components, no "/" at
    // either end), a folder when `isFolder`, is excluded.
    bool IsExcluded(std::wstring_view path, bool isFolder) const;

  private:
    // One character of a component's pattern.
    struct CToken {
        enum Kind { literal, anyCharacter, anyRun, set };
        Kind m_kind = literal;
        char32_t m_char = 0;
        // For set: the ranges, each from first to second inclusive, and whether negated.
        std::vector<std::pair<char32_t, char32_t>> m_ranges;
        bool m_bNegated = false;
    };

    // One component of a pattern: a glob, or `**` (any number of components).
    struct CSegment {
        bool m_bAnyFolders = false;
        std::vector<CToken> m_tokens;
    };

    struct CPattern {
        std::vector<CSegment> m_segments;
        bool m_bFoldersOnly = false;
        bool m_bNegated = false;
    };

    static bool MatchesComponent(const std::vector<CToken>& tokens, std::u32string_view text);
    static bool MatchesPath(const CPattern& pattern, const std::vector<std::u32string>& components);

    std::vector<CPattern> m_patterns;
};
