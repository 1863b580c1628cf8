/*
 * Parses the bytes of a manifest, or of a single element, in one forward pass and fills the
 * caller's structures. The two entry functions at the end each build a short-lived parser, whose
 * grammar methods call smaller token readers that all advance one shared position. A method that
 * meets something unfitting records the byte offset and the reason and returns false, and its
 * callers pass that false straight up, so the first failure is the one reported. The encoding
 * decides which bytes of a text belong together and converts the escapes beyond ASCII.
 */
#include "manifest/manifest_reader.h"

#include <iterator>
#include <limits>
#include <optional>

namespace {

// A strict JSON reader of exactly the manifest's shape, byte by byte, without recursion.
class CManifestParser {
  public:
    // Both the bytes and the encoding are only referred to, so they must outlive the parser.
    CManifestParser(std::string_view bytes, const CManifestEncoding& encoding)
        : m_bytes(bytes), m_encoding(encoding) {}

    // Appends each element as soon as it is complete, so after a failure the elements before the
    // fault are still in the vector; ReadManifest clears them.
    bool Manifest(std::vector<CManifestElement>* elements) {
        if (!Expect('{') || !Key("FileList") || !Expect('[')) {
            return false;
        }
        SkipSpace();
        // An empty array is settled here, because the loop below demands an element first. That is
        // also why "[...,]" fails: after the comma, Element expects "{" and finds "]".
        if (Peek() == ']') {
            ++m_position;
        } else {
            for (;;) {
                CManifestElement element;
                if (!Element(&element)) {
                    return false;
                }
                elements->push_back(std::move(element));
                SkipSpace();
                if (Peek() == ']') {
                    ++m_position;
                    break;
                }
                if (!Expect(',')) {
                    return false;
                }
            }
        }
        return Expect('}') && End();
    }

    // Takes exactly five keys, refusing unknown and repeated ones. Five different keys out of a
    // list of five means that none is missing, so no separate check for absent keys is needed.
    bool Element(CManifestElement* element) {
        if (!Expect('{')) {
            return false;
        }
        // The order matters: the index of a key here selects the field it is read into further
        // down.
        static constexpr std::string_view kKeys[] = {"FileName", "FileMD5", "Length", "LocalPath",
                                                     "URL"};
        bool seen[std::size(kKeys)] = {};
        for (size_t count = 0; count < std::size(kKeys); ++count) {
            // An element with too few keys fails here, with "}" found where the next comma should
            // stand.
            if (count > 0 && !Expect(',')) {
                return false;
            }
            // Remembers where the key's opening quote is, so that a message about the key points
            // at it and not behind it.
            const size_t keyPosition = SkipSpace();
            std::string key;
            if (!Text(&key) || !Expect(':')) {
                return false;
            }
            size_t which = 0;
            while (which < std::size(kKeys) && kKeys[which] != key) {
                ++which;
            }
            if (which == std::size(kKeys)) {
                return Fail(keyPosition,
                            "an element has the unknown key \"" + Printable(key) + "\"");
            }
            if (seen[which]) {
                return Fail(keyPosition, "an element has the key \"" + key + "\" twice");
            }
            seen[which] = true;
            SkipSpace();
            // Text and Length do not skip white space themselves, hence the SkipSpace before this
            // choice.
            const bool read = which == 0   ? Text(&element->strFileName)
                              : which == 1 ? Text(&element->strFileMD5)
                              : which == 2 ? Length(&element->nLength)
                              : which == 3 ? Text(&element->strLocalPath)
                                           : Text(&element->strURL);
            if (!read) {
                return false;
            }
        }
        SkipSpace();
        // Expect would refuse this comma too; the separate test only gives a message that names
        // the real problem.
        if (Peek() == ',') {
            return Fail(m_position, "an element has more than its five keys");
        }
        return Expect('}');
    }

    bool End() {
        SkipSpace();
        return m_position == m_bytes.size() || Fail(m_position, "text after the manifest's end");
    }

    const std::string& Error() const { return m_error; }

  private:
    // Lies outside 0 to 255, so the end of the input cannot be confused with a byte, not even with
    // 0x00 or 0xFF.
    static constexpr int kEnd = -1;

    // The cast to unsigned char keeps bytes from 0x80 up positive where char is signed; 0xFF would
    // otherwise come out as -1, which is kEnd.
    int Peek() const {
        return m_position < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_position]) : kEnd;
    }

    size_t SkipSpace() {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n') {
            ++m_position;
        }
        return m_position;
    }

    // The result is false in every case, so that a caller can record the error and leave in one
    // return statement.
    bool Fail(size_t position, const std::string& what) {
        m_error = "at byte " + std::to_string(position) + ": " + what;
        return false;
    }

    // What stands at the current position, for a message.
    std::string Found() const {
        if (Peek() == kEnd) {
            return "the end of the file";
        }
        const int c = Peek();
        if (c >= 0x20 && c < 0x7F) {
            return std::string("\"") + static_cast<char>(c) + "\"";
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Two digits are enough since c is at most 0xFF here: 0x1B gives "1" from the high four
        // bits and "B" from the low four.
        return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 0xF];
    }

    // `text` with everything but printable ASCII as "?", for a message.
    static std::string Printable(std::string_view text) {
        // Cut to 40 bytes so that a huge key in the input cannot blow up the message.
        std::string printable(text.substr(0, 40));
        for (char& c : printable) {
            // A byte from 0x80 up is negative where char is signed and meets the first test; where
            // char is unsigned it meets the second.
            if (c < 0x20 || c >= 0x7F) {
                c = '?';
            }
        }
        return printable;
    }

    bool Expect(char wanted) {
        SkipSpace();
        if (Peek() != static_cast<unsigned char>(wanted)) {
            return Fail(m_position, std::string("expected \"") + wanted + "\", found " + Found());
        }
        ++m_position;
        return true;
    }

    // Reads a key together with its colon. The colon is checked before the name, so a wrong name
    // without a colon is reported as the missing colon.
    bool Key(std::string_view wanted) {
        const size_t position = SkipSpace();
        std::string key;
        if (!Text(&key) || !Expect(':')) {
            return false;
        }
        if (key != wanted) {
            return Fail(position, "expected the key \"" + std::string(wanted) + "\", found \"" +
                                      Printable(key) + "\"");
        }
        return true;
    }

    // Four hexadecimal digits at the position.
    std::optional<unsigned int> Hex4() {
        // The subtraction cannot wrap, because the position never moves past the size.
        if (m_bytes.size() - m_position < 4) {
            return std::nullopt;
        }
        unsigned int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_bytes[m_position + i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<unsigned int>(digit);
        }
        // The position moves only when all four digits were good; on failure it stays at the first
        // digit.
        m_position += 4;
        return value;
    }

    // A \u escape after its "\u", with the low half of a surrogate pair; appended to `text`.
    bool UnicodeEscape(std::string* text) {
        // The caller has consumed the backslash and the "u", so two bytes back is where the escape
        // begins.
        const size_t start = m_position - 2;
        const std::optional<unsigned int> unit = Hex4();
        if (!unit) {
            return Fail(start, "a \\u escape without four hexadecimal digits");
        }
        if (*unit < 0x80) {
            *text += static_cast<char>(*unit);
            return true;
        }
        std::wstring character;
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
            return Fail(start, "a \\u escape of a lone low surrogate");
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            std::optional<unsigned int> low;
            if (m_bytes.substr(m_position, 2) == "\\u") {
                m_position += 2;
                low = Hex4();
            }
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return Fail(start, "a \\u escape of a high surrogate without its low half");
            }
            const unsigned int codePoint = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
            // With a 16-bit wchar_t the two halves are stored as they are, as UTF-16; with a wider
            // one the joined code point fits into a single unit.
            if constexpr (sizeof(wchar_t) == 2) {
                character = {static_cast<wchar_t>(*unit), static_cast<wchar_t>(*low)};
            } else {
                character = static_cast<wchar_t>(codePoint);
            }
        } else {
            character = static_cast<wchar_t>(*unit);
        }
        *text += m_encoding.FromWide(character);
        return true;
    }

    // A JSON text at the position, its escapes resolved, into `text`.
    bool Text(std::string* text) {
        const size_t start = m_position;
        if (Peek() != '"') {
            return Fail(m_position, "expected a text in quotes, found " + Found());
        }
        // The opening quote is consumed before the old contents are dropped, so the string given
        // may be a used one.
        ++m_position;
        text->clear();
        for (;;) {
            const int c = Peek();
            if (c == kEnd) {
                return Fail(start, "a text without its closing quote");
            }
            ++m_position;
            if (c == '"') {
                return true;
            }
            // Tested before the byte is appended, and one position back in the message, since the
            // byte has already been consumed.
            if (c < 0x20) {
                return Fail(m_position - 1, "a control byte inside a text");
            }
            if (c == '\\') {
                const int escaped = Peek();
                if (escaped == kEnd) {
                    return Fail(start, "a text without its closing quote");
                }
                ++m_position;
                switch (escaped) {
                    case '"':
                    case '\\':
                    case '/':
                        *text += static_cast<char>(escaped);
                        break;
                    case 'b':
                        *text += '\b';
                        break;
                    case 'f':
                        *text += '\f';
                        break;
                    case 'n':
                        *text += '\n';
                        break;
                    case 'r':
                        *text += '\r';
                        break;
                    case 't':
                        *text += '\t';
                        break;
                    case 'u':
                        if (!UnicodeEscape(text)) {
                            return false;
                        }
                        break;
                    default:
                        return Fail(m_position - 2, "an unknown escape in a text");
                }
                // Characters made by an escape skip the lead byte test below, which is only for
                // raw bytes of the input.
                continue;
            }
            *text += static_cast<char>(c);
            // The byte after a lead byte is copied without being interpreted. In GBK it may be
            // 0x5C, as in 0x81 0x5C, and would otherwise be taken for the backslash of an escape.
            if (m_encoding.IsLeadByte(static_cast<unsigned char>(c))) {
                if (Peek() == kEnd) {
                    return Fail(start, "a text without its closing quote");
                }
                *text += m_bytes[m_position++];
            }
        }
    }

    // A whole number from 0 to 2^64-1, as the writer writes lengths.
    bool Length(std::uint64_t* length) {
        const size_t start = m_position;
        if (Peek() == '-') {
            return Fail(start, "a negative Length");
        }
        if (Peek() < '0' || Peek() > '9') {
            return Fail(start, "expected the Length as a number, found " + Found());
        }
        std::uint64_t value = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            const auto digit = static_cast<std::uint64_t>(Peek() - '0');
            // Tests before multiplying, so that value * 10 + digit cannot overflow. At value
            // 1844674407370955161 a digit 5 passes and gives 2^64-1, while for a digit 6 the limit
            // drops to 1844674407370955160 and the number is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                return Fail(start, "a Length beyond 2^64-1");
            }
            value = value * 10 + digit;
            ++m_position;
        }
        // A lone "0" is one digit long and passes; "007" does not.
        if (m_bytes[start] == '0' && m_position - start > 1) {
            return Fail(start, "a Length with a leading zero");
        }
        // The digits of "3.5" or "1e3" have been read as a whole number by now; without this test
        // the failure would be a puzzling "expected a comma".
        if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') {
            return Fail(start, "a Length that is not a whole number");
        }
        *length = value;
        return true;
    }

    std::string_view m_bytes;
    const CManifestEncoding& m_encoding;
    size_t m_position = 0;
    std::string m_error;
};

}  // namespace

bool ReadManifest(std::string_view bytes, const CManifestEncoding& encoding,
                  std::vector<CManifestElement>* elements, std::string* error) {
    // Cleared before parsing as well, since the parser only appends and the caller's vector may
    // hold earlier elements.
    elements->clear();
    CManifestParser parser(bytes, encoding);
    if (!parser.Manifest(elements)) {
        elements->clear();
        *error = parser.Error();
        return false;
    }
    return true;
}

// Needs End as well, because Element stops behind its closing brace. On failure the fields read
// before the fault stay in the element, so its contents count only when the result is true.
bool ReadManifestElement(std::string_view bytes, const CManifestEncoding& encoding,
                         CManifestElement* element, std::string* error) {
    CManifestParser parser(bytes, encoding);
    if (!parser.Element(element) || !parser.End()) {
        *error = parser.Error();
        return false;
    }
    return true;
}
