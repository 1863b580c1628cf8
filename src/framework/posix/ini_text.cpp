/*
 * Keeps a settings text as a list of lines, each with its own line end, so that joining them gives
 * the input back exactly. Nothing is indexed: every lookup parses the lines again, finding the
 * section first, then its end, then the key between the two, and a result equal to the upper bound
 * means "absent". An edit rewrites one key line or adds lines, and supplies a missing line end
 * before an addition, so all other lines keep their characters.
 */
#include "framework/posix/ini_text.h"

namespace {

constexpr std::wstring_view kNewLine = L"\r\n";

// CR and LF need no place here, because the constructor splits at them.
bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f' || c == L'\x1A';
}

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Folds by hand so that the locale plays no part; letters outside a to z must match exactly.
bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto fold = [](wchar_t c) {
        return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    };
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// The name of the section that `line` opens, or nothing when it opens none.
std::optional<std::wstring_view> SectionName(std::wstring_view line) {
    line = Trim(line);
    const size_t close = line.rfind(L']');
    if (line.empty() || line.front() != L'[' || close == std::wstring_view::npos) {
        return std::nullopt;
    }
    // The line starts with "[", so `close` is at least 1 and the subtraction cannot wrap. "[ a]b ]
    // ; x" gives "a]b".
    return Trim(line.substr(1, close - 1));
}

// Splits a key line into its trimmed name and raw value; false for any other line.
bool SplitKey(std::wstring_view line, std::wstring_view* name, std::wstring_view* value) {
    // A semicolon has no special meaning: "; a=b" is a key line whose name is "; a".
    const size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos) {
        return false;
    }
    *name = Trim(line.substr(0, equals));
    *value = line.substr(equals + 1);
    return true;
}

std::wstring CleanValue(std::wstring_view value) {
    value = Trim(value.substr(0, value.find(L'\0')));
    // Blanks were trimmed before this step, so those inside the quotes survive. The size test
    // keeps a lone quote from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::wstring(value);
}

}  // namespace

CIniText::CIniText(std::wstring_view text) {
    while (!text.empty()) {
        const size_t end = text.find_first_of(L"\r\n");
        if (end == std::wstring_view::npos) {
            m_lines.push_back({std::wstring(text), L""});
            break;
        }
        // At the end of the text substr returns a single character, so a final CR counts as one.
        // "a\r\n\nb" becomes three lines, the second of them empty.
        const size_t endLength = text.substr(end, 2) == kNewLine ? 2 : 1;
        m_lines.push_back(
            {std::wstring(text.substr(0, end)), std::wstring(text.substr(end, endLength))});
        text.remove_prefix(end + endLength);
    }
}

size_t CIniText::FindSection(std::wstring_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = SectionName(m_lines[i].text);
        if (name && SameName(*name, section)) {
            return i;
        }
    }
    return m_lines.size();
}

size_t CIniText::SectionEnd(size_t start) const {
    size_t end = start + 1;
    while (end < m_lines.size() && !SectionName(m_lines[end].text)) {
        ++end;
    }
    return end;
}

// Starts after the section line, which could itself hold a "=", as in "[a=b]".
size_t CIniText::FindKey(size_t start, size_t end, std::wstring_view key) const {
    for (size_t i = start + 1; i < end; ++i) {
        std::wstring_view name;
        std::wstring_view value;
        if (SplitKey(m_lines[i].text, &name, &value) && SameName(name, key)) {
            return i;
        }
    }
    return end;
}

std::optional<std::wstring> CIniText::Find(std::wstring_view section, std::wstring_view key) const {
    const size_t start = FindSection(section);
    if (start == m_lines.size()) {
        return std::nullopt;
    }
    const size_t end = SectionEnd(start);
    const size_t found = FindKey(start, end, key);
    if (found == end) {
        return std::nullopt;
    }
    std::wstring_view name;
    std::wstring_view value;
    SplitKey(m_lines[found].text, &name, &value);
    return CleanValue(value);
}

void CIniText::Set(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
    const size_t start = FindSection(section);
    if (start == m_lines.size()) {
        // Without this, an unended last line would run into the new section line, as in
        // "Y=1[COMMON]".
        if (!m_lines.empty() && m_lines.back().end.empty()) {
            m_lines.back().end = kNewLine;
        }
        m_lines.push_back({L"[" + std::wstring(section) + L"]", std::wstring(kNewLine)});
        m_lines.push_back({std::wstring(key) + L"=" + std::wstring(value), std::wstring(kNewLine)});
        return;
    }
    const size_t end = SectionEnd(start);
    const size_t found = FindKey(start, end, key);
    if (found != end) {
        std::wstring_view name;
        std::wstring_view oldValue;
        SplitKey(m_lines[found].text, &name, &oldValue);
        // `name` points into the string being replaced; the new text is complete before the
        // assignment, so the view is still valid while it is read.
        m_lines[found].text = std::wstring(name) + L"=" + std::wstring(value);
        return;
    }
    // `end` is at least start + 1, so this cannot fall below the section line; a section with no
    // keys gets the new one directly under it.
    size_t last = end - 1;
    while (last > start && Trim(m_lines[last].text).empty()) {
        --last;
    }
    if (m_lines[last].end.empty()) {
        m_lines[last].end = kNewLine;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(last + 1),
                   {std::wstring(key) + L"=" + std::wstring(value), std::wstring(kNewLine)});
}

std::wstring CIniText::Text() const {
    std::wstring text;
    for (const Line& line : m_lines) {
        text += line.text;
        text += line.end;
    }
    return text;
}
