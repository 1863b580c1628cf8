/*
 * Translates an encoding's name into a Windows code page number or an iconv charset name, and
 * tests how an encoding treats ASCII. Both translations rely on ParseNumber, whose 0 means that
 * the text is no usable number. CodePageNumberFromName ignores case, while CharsetFromName passes
 * letters on as given. FromWide and WritesAsciiAsItself both convert through AppendFromWide.
 */
#include "framework/code_page.h"

#include <exception>

namespace {

// Charset names of the common code pages that do not say their number.
constexpr struct {
    // Must be in capitals, because the lookup compares it with the uppercased name.
    const wchar_t* name;
    unsigned int number;
} kNamedCodePages[] = {
    {L"GBK", 936},     {L"GB2312", 936},   {L"BIG5", 950},    {L"SHIFT_JIS", 932},
    {L"SJIS", 932},    {L"EUC-KR", 949},   {L"UHC", 949},     {L"US-ASCII", 20127},
    {L"ASCII", 20127}, {L"LATIN1", 28591}, {L"UTF-8", 65001}, {L"UTF8", 65001},
};

constexpr unsigned int kUtf8 = 65001;
constexpr unsigned int kUsAscii = 20127;
constexpr unsigned int kIso8859Base = 28590;

std::wstring UpperAscii(std::wstring_view text) {
    std::wstring upper(text);
    for (wchar_t& c : upper) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
    }
    return upper;
}

// The decimal number `text` (1 to 65535), 0 when it is none.
unsigned int ParseNumber(std::wstring_view text) {
    // Five digits are at most 99999, so the sum below cannot overflow; the range check at the end
    // then turns 99999 into 0.
    if (text.empty() || text.size() > 5) {
        return 0;
    }
    unsigned int number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return 0;
        }
        number = number * 10 + static_cast<unsigned int>(c - L'0');
    }
    return number <= 65535 ? number : 0;
}

}  // namespace

unsigned int CCodePage::CodePageNumberFromName(std::wstring_view name) {
    const std::wstring upper = UpperAscii(name);
    for (const auto& known : kNamedCodePages) {
        if (upper == known.name) {
            return known.number;
        }
    }
    const std::wstring_view text(upper);
    // A matching prefix settles the result: "CP936" gives 936, while "CPX" gives 0 without trying
    // the later forms.
    for (std::wstring_view prefix : {L"CP", L"WINDOWS-"}) {
        if (text.starts_with(prefix)) {
            return ParseNumber(text.substr(prefix.size()));
        }
    }
    if (text.starts_with(L"ISO-8859-")) {
        const unsigned int part = ParseNumber(text.substr(9));
        // Only parts 1 to 9 map to a number: "ISO-8859-2" gives 28592, "ISO-8859-15" gives 0.
        return part >= 1 && part <= 9 ? kIso8859Base + part : 0;
    }
    return ParseNumber(text);
}

std::string CCodePage::CharsetFromName(std::wstring_view name) {
    // Digits that ParseNumber rejects, such as "99999", are not refused here but pass through
    // below as a charset name.
    if (const unsigned int number = ParseNumber(name); number != 0) {
        if (number == kUtf8) {
            return "UTF-8";
        }
        if (number == kUsAscii) {
            return "US-ASCII";
        }
        // The reverse of the sum in CodePageNumberFromName: 28592 becomes "ISO-8859-2", while
        // 28600 is past the range and becomes "CP28600".
        if (number > kIso8859Base && number <= kIso8859Base + 9) {
            return "ISO-8859-" + std::to_string(number - kIso8859Base);
        }
        return "CP" + std::to_string(number);
    }
    std::string charset;
    for (wchar_t c : name) {
        const bool allowed = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                             (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' || c == L'.' ||
                             c == L':';
        // One bad character rejects the whole name; "GBK//TRANSLIT" fails at the slash, so no
        // iconv conversion option gets in.
        if (!allowed) {
            return {};
        }
        charset += static_cast<char>(c);
    }
    return charset;
}

std::string CCodePage::FromWide(std::wstring_view text, bool* replaced) const {
    std::string out;
    AppendFromWide(text, &out, replaced);
    return out;
}

bool CCodePage::WritesAsciiAsItself() const {
    // All 128 characters, NUL included, are converted in one call; the strings carry their length,
    // so the NUL does not end the comparison.
    std::wstring ascii(0x80, L'\0');
    std::string expected(0x80, '\0');
    for (size_t i = 0; i < ascii.size(); ++i) {
        ascii[i] = static_cast<wchar_t>(i);
        expected[i] = static_cast<char>(i);
    }
    try {
        bool replaced = false;
        // The conversion is the left operand, so `replaced` is already set when it is tested.
        return FromWide(ascii, &replaced) == expected && !replaced;
    } catch (const std::exception&) {
        return false;
    }
}
