/*
 * Reads or changes one key of an INI file by loading the whole file into memory. Both entry points
 * take raw bytes from ReadFileContent and pass them to Decode, which strips the mark and reports
 * the encoding; CIniText then finds or sets the key. A write hands the same encoding to Encode,
 * which puts the mark back, and rewrites the file in full. A CFileException from reading or
 * writing ends here as the default value or false.
 */
#include <string>
#include <string_view>

#include "framework/file.h"
#include "framework/posix/ini_text.h"
#include "framework/profile.h"
#include "framework/text.h"

// Settings files are UTF-8, with or without a byte-order mark, or UTF-16 with one; an edit
// keeps the encoding that the file has, and a new file is UTF-8.
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

enum class Encoding { utf8, utf8WithMark, utf16Le, utf16Be };

// Reads the whole of `path` into `bytes`, whatever its size, as the Windows profile
// functions do. Returns false, with the last error set, when it cannot be opened or read.
bool ReadFileContent(const std::wstring& path, std::string* bytes) {
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone)) {
        return false;
    }
    try {
        char buffer[64 * 1024];
        // A read of zero bytes means the end of the file and ends the loop.
        while (const UINT read = file.Read(buffer, sizeof buffer)) {
            bytes->append(buffer, read);
        }
        file.Close();
    } catch (const CFileException& error) {
        SetLastError(error.m_lOsError);
        return false;
    }
    return true;
}

std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::wstring text;
    text.reserve(bytes.size() / 2);
    const auto unit = [&](size_t i) -> char32_t {
        // The cast stops a signed char from extending its sign: 0xFF would otherwise set all the
        // upper bits of the unit.
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
        return bigEndian ? (byte(i) << 8 | byte(i + 1)) : (byte(i + 1) << 8 | byte(i));
    };
    // An odd byte at the end forms no unit and is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t high = unit(i);
        if (high >= 0xD800 && high <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // A pair becomes one character, which needs a wchar_t of 32 bits: D83D DE00 gives
                // 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired surrogate is kept as it is, and
                // EncodeUtf16 writes it back unchanged.
                text += static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        text += static_cast<wchar_t>(high);
    }
    return text;
}

std::string EncodeUtf16(std::wstring_view text, bool bigEndian) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    const auto put = [&](char32_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    for (wchar_t c : text) {
        const char32_t cp = static_cast<char32_t>(c);
        if (cp >= 0x10000) {
            // The reverse of the pairing in DecodeUtf16: 0x1F600 - 0x10000 = 0xF600, whose upper
            // bits give D83D and whose lower ten give DE00.
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return bytes;
}

std::wstring Decode(std::string_view bytes, Encoding* encoding) {
    if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
        const bool bigEndian = bytes.starts_with(kUtf16BeMark);
        *encoding = bigEndian ? Encoding::utf16Be : Encoding::utf16Le;
        // The mark is cut off so that it does not become part of the first line, where a section
        // header may stand.
        return DecodeUtf16(bytes.substr(2), bigEndian);
    }
    if (bytes.starts_with(kUtf8Mark)) {
        *encoding = Encoding::utf8WithMark;
        return WideFromUtf8(bytes.substr(kUtf8Mark.size()));
    }
    *encoding = Encoding::utf8;
    return WideFromUtf8(bytes);
}

std::string Encode(std::wstring_view text, Encoding encoding) {
    switch (encoding) {
        case Encoding::utf16Le:
            return std::string(kUtf16LeMark) + EncodeUtf16(text, false);
        case Encoding::utf16Be:
            return std::string(kUtf16BeMark) + EncodeUtf16(text, true);
        case Encoding::utf8WithMark:
            return std::string(kUtf8Mark) + Utf8FromWide(text);
        case Encoding::utf8:
            break;
    }
    return Utf8FromWide(text);
}

}  // namespace

std::wstring ReadProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                               const wchar_t* defaultValue) {
    std::string bytes;
    if (!ReadFileContent(file, &bytes)) {
        return defaultValue;
    }
    Encoding encoding;
    // The default replaces only a missing key; a key with an empty value returns the empty string.
    return CIniText(Decode(bytes, &encoding)).Find(section, key).value_or(defaultValue);
}

bool WriteProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                        const std::wstring& value) {
    std::string bytes;
    // Only a missing file counts as empty. Any other read failure must stop here, because
    // modeCreate below would discard content that was never loaded.
    if (!ReadFileContent(file, &bytes) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    Encoding encoding = Encoding::utf8;
    CIniText text(Decode(bytes, &encoding));
    text.Set(section, key, value);
    // The new content is complete before the file is opened, since opening it truncates the old
    // one.
    const std::string content = Encode(text.Text(), encoding);
    try {
        CFile out;
        if (!out.Open(file.c_str(), CFile::modeCreate | CFile::modeWrite)) {
            return false;
        }
        out.Write(content.data(), static_cast<UINT>(content.size()));
        out.Close();
    } catch (const CFileException& error) {
        SetLastError(error.m_lOsError);
        return false;
    }
    return true;
}
