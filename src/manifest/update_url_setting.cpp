/*
 * Reads, writes and checks the update URL in an INI-style settings file. Reading and writing go
 * through the profile functions, while FindUnusableUpdateUrl parses the raw bytes itself, because
 * a value cut at a NUL would no longer show it. It turns the bytes into code units, walks the
 * lines to the key that counts, and looks for a control character in its value.
 */
#include "manifest/update_url_setting.h"

#include <algorithm>
#include <string_view>

#include "framework/file.h"
#include "framework/profile.h"
#include "manifest/bounded_read.h"

namespace {

// The largest settings file that is examined: the command line refuses larger ones.
constexpr std::size_t kMaxExaminedBytes = 16u << 20;

// Whether the code unit `c` is a control character: C0 but the tab, or DEL.
bool IsControl(std::uint32_t c) {
    // The tab passes wherever it stands in the value, not only at its ends.
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// `text` without the blanks (spaces and tabs) around it.
std::u32string_view Trimmed(std::u32string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether `text` is `name`, ASCII letters compared without case.
bool IsName(std::u32string_view text, std::string_view name) {
    return text.size() == name.size() &&
           std::equal(text.begin(), text.end(), name.begin(), [](char32_t a, char b) {
               // Both sides are lowered, so the case in which `name` is spelled does not matter:
               // 'C' (67) becomes 'c' (99).
               const auto lower = [](std::uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
               return lower(a) == lower(static_cast<unsigned char>(b));
           });
}

// The code units of the settings file `bytes`: UTF-16 ones after its byte-order mark, else
// its bytes.
std::u32string CodeUnits(std::string_view bytes) {
    std::u32string units;
    const bool little = bytes.starts_with("\xFF\xFE");
    if (little || bytes.starts_with("\xFE\xFF")) {
        // Starts after the two mark bytes and drops an odd last byte. In little-endian order 5B 00
        // gives 0x5B, a '['; in big-endian order 00 5B does.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]);
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            units.push_back(little ? first | (second << 8) : (first << 8) | second);
        }
    } else {
        for (const char c : bytes) {
            units.push_back(static_cast<unsigned char>(c));
        }
    }
    return units;
}

}  // namespace

std::wstring ReadUpdateUrl(const std::wstring& path) {
    return ReadProfileString(path, kUpdateUrlSection, kUpdateUrlKey, kDefaultUpdateUrl);
}

bool WriteUpdateUrl(const std::wstring& path, const std::wstring& url) {
    return WriteProfileString(path, kUpdateUrlSection, kUpdateUrlKey, url);
}

std::wstring FindUnusableUpdateUrl(const std::wstring& path) {
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone)) {
        return std::wstring();
    }
    // A longer file is examined only up to the limit.
    std::string bytes(
        static_cast<std::size_t>(std::min<ULONGLONG>(file.GetLength(), kMaxExaminedBytes)), '\0');
    try {
        // Other programs may write to the file while it is open, so it can be shorter by now than
        // its reported length; the unread zeros must go, or they would pass for NUL bytes.
        bytes.resize(ReadUpTo(file, bytes.data(), bytes.size()));
        file.Close();
    } catch (const CFileException&) {
        return std::wstring();
    }
    const std::u32string units = CodeUnits(bytes);
    const std::u32string_view text = units;
    bool inSection = false;
    bool sectionSeen = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of(U"\r\n", start), text.size());
        const std::u32string_view line = text.substr(start, end - start);
        // CR LF yields an extra empty line between the two, which matches neither a header nor a
        // key.
        start = end + 1;
        const std::size_t open = line.find(U'[');
        const std::size_t close = line.rfind(U']');
        if (Trimmed(line).starts_with(U'[') && close != std::u32string_view::npos && close > open) {
            // The next header ends the section that counts, and no COMMONURL was found in it.
            if (inSection) {
                return std::wstring();
            }
            inSection =
                !sectionSeen && IsName(Trimmed(line.substr(open + 1, close - open - 1)), "COMMON");
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        const std::size_t equals = line.find(U'=');
        if (!inSection || equals == std::u32string_view::npos ||
            !IsName(Trimmed(line.substr(0, equals)), "COMMONURL")) {
            continue;
        }
        const std::u32string_view value = line.substr(equals + 1);
        const auto control = std::find_if(value.begin(), value.end(), IsControl);
        // The first COMMONURL decides: when it is usable, later ones are not looked at.
        if (control == value.end()) {
            return std::wstring();
        }
        // The code is given in decimal, so DEL is reported as 127.
        return *control == 0 ? L"its COMMONURL holds a NUL byte, where the URL would be cut"
                             : L"its COMMONURL holds the control character " +
                                   std::to_wstring(static_cast<std::uint32_t>(*control)) +
                                   L", which no URL may have";
    }
    return std::wstring();
}
