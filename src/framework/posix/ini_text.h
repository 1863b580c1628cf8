// The text of an INI file, read and edited line by line as the Windows profile-string
// functions do, so that both builds read and write settings files alike.
//
// A section line is "[name]": the name lies between the first "[" and the last "]" of the
// line. A key line is "name=value" (up to the first "="). Names and values are trimmed of
// white space, a value ends at a NUL character and loses one pair of matching quotes around
// it. Only the first section of a name and its first key of a name count; ASCII letters of
// names are compared without case. Every other line is kept as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIniText {
  public:
    // Splits `text` into lines at CR LF, LF or CR.
    explicit CIniText(std::wstring_view text);

    // The value of `key` in `section`, or nothing when the section or the key is absent.
    std::optional<std::wstring> Find(std::wstring_view section, std::wstring_view key) const;

    // Sets `key` in `section` to `value`: replaces the key's line, or adds the key after the
    // section's last line that is not blank, or adds the section at the end.
    void Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);

    // The text again: every line with its own line end, new lines ending in CR LF.
    std::wstring Text() const;

  private:
    struct Line {
        std::wstring text;
        // The line end as found: "\r\n", "\n", "\r", or empty for a last line without one.
        std::wstring end;
    };

    // The index of the first line of `section` (its section line), or lines.size().
    size_t FindSection(std::wstring_view section) const;
    // The index of the next section line after `start`, or lines.size().
    size_t SectionEnd(size_t start) const;
    // The index of the first line in (`start`, `end`) that holds `key`, or `end`.
    size_t FindKey(size_t start, size_t end, std::wstring_view key) const;

    std::vector<Line> m_lines;
};
