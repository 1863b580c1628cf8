#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include "framework/code_page.h"
#include "framework/text.h"

namespace {

// The wide characters as iconv reads them: one wchar_t each, in the machine's order.
constexpr const char* kWideCharset = "WCHAR_T";

// An iconv conversion from wide text into one charset, closed when it goes away.
class Converter {
  public:
    explicit Converter(const std::string& charset)
        : m_strCharset(charset), m_cd(iconv_open(charset.c_str(), kWideCharset)) {
        m_bKeepsAscii = IsOpen() && WritesAsciiAsItself();
    }
    ~Converter() {
        if (IsOpen()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    const std::string& Charset() const { return m_strCharset; }

    // Converts all of `text` to the end of `out`; each character that the charset lacks
    // becomes "?".
    void Convert(std::wstring_view text, std::string& out, bool* replaced) {
        // Most texts are ASCII only: where the charset writes them as they are, they are
        // copied without iconv.
        if (m_bKeepsAscii && std::all_of(text.begin(), text.end(), IsAscii)) {
            const size_t used = out.size();
            out.resize(used + text.size());
            std::transform(text.begin(), text.end(), out.begin() + used,
                           [](wchar_t c) { return static_cast<char>(c); });
            if (replaced) {
                *replaced = false;
            }
            return;
        }
        ConvertWithIconv(text, out, replaced);
    }

  private:
    static bool IsAscii(wchar_t c) { return c >= 0 && c < 0x80; }

    // Whether the charset writes each ASCII character as that one byte. Conversions start
    // and end in the initial shift state, so a charset that does so for all of them in one
    // text does so for every ASCII text; UTF-7 and UTF-16, for instance, do not.
    bool WritesAsciiAsItself() {
        std::wstring ascii(0x80, L'\0');
        std::string expected(0x80, '\0');
        for (size_t i = 0; i < ascii.size(); ++i) {
            ascii[i] = static_cast<wchar_t>(i);
            expected[i] = static_cast<char>(i);
        }
        std::string written;
        bool replaced = false;
        try {
            ConvertWithIconv(ascii, written, &replaced);
        } catch (const std::runtime_error&) {
            return false;
        }
        return !replaced && written == expected;
    }

    // Convert's work for any text, through iconv.
    void ConvertWithIconv(std::wstring_view text, std::string& out, bool* replaced) {
        // From the initial shift state, also after a conversion that failed part-way.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        size_t used = out.size();
        out.resize(used + text.size() + 16);
        // Converts from `*in` as much as fits, growing `out` until all is taken; false when
        // the next character has no mapping. A null `in` ends the conversion.
        const auto step = [&](const char** in, size_t* inLeft) {
            for (;;) {
                char* next = out.data() + used;
                size_t outLeft = out.size() - used;
                const size_t result = iconv(m_cd, const_cast<char**>(in), inLeft, &next, &outLeft);
                used = out.size() - outLeft;
                if (result != static_cast<size_t>(-1)) {
                    return true;
                }
                if (errno != E2BIG) {
                    return false;
                }
                out.resize(out.size() * 2);
            }
        };
        const char* in = reinterpret_cast<const char*>(text.data());
        size_t inLeft = text.size() * sizeof(wchar_t);
        bool any = false;
        while (!step(&in, &inLeft)) {
            // The replacement goes through the same conversion, so that a charset with
            // shift states stays consistent.
            static constexpr wchar_t kReplacement = L'?';
            const char* replacement = reinterpret_cast<const char*>(&kReplacement);
            size_t replacementLeft = sizeof kReplacement;
            if (!step(&replacement, &replacementLeft)) {
                throw std::runtime_error("the charset has no replacement character");
            }
            in += sizeof(wchar_t);
            inLeft -= sizeof(wchar_t);
            any = true;
        }
        // Back to the initial shift state.
        if (!step(nullptr, nullptr)) {
            throw std::runtime_error("cannot end the text conversion");
        }
        out.resize(used);
        if (replaced) {
            *replaced = any;
        }
    }

    std::string m_strCharset;
    iconv_t m_cd;
    bool m_bKeepsAscii = false;
};

bool CanConvertInto(const std::string& charset) {
    return !charset.empty() && Converter(charset).IsOpen();
}

// The charset of the locale that the environment names; UTF-8 for the C and POSIX locales,
// for a locale that is not installed and for a charset that iconv does not know.
const std::string& ProcessCharset() {
    static const std::string charset = [] {
        std::string name;
        // A locale object of our own: the process's global locale stays as it is.
        if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
            name = nl_langinfo_l(CODESET, locale);
            freelocale(locale);
        }
        // The C locale's charset is plain ASCII.
        if (name == "ANSI_X3.4-1968" || !CanConvertInto(name)) {
            name = "UTF-8";
        }
        return name;
    }();
    return charset;
}

}  // namespace

bool CCodePage::FromName(std::wstring_view name, CCodePage* codePage) {
    std::string charset = CharsetFromName(name);
    if (!CanConvertInto(charset)) {
        return false;
    }
    codePage->m_strName = name;
    codePage->m_nCodePage = 0;
    codePage->m_strCharset = std::move(charset);
    return true;
}

void CCodePage::AppendFromWide(std::wstring_view text, std::string* out, bool* replaced) const {
    if (text.empty()) {
        if (replaced) {
            *replaced = false;
        }
        return;
    }
    // Opening a conversion costs far more than converting a short text, and a manifest
    // converts several texts per file: each thread keeps its last conversion open.
    thread_local std::unique_ptr<Converter> converter;
    const std::string& charset = m_strCharset.empty() ? ProcessCharset() : m_strCharset;
    if (!converter || converter->Charset() != charset) {
        auto opened = std::make_unique<Converter>(charset);
        if (!opened->IsOpen()) {
            throw std::runtime_error("cannot open the text conversion");
        }
        converter = std::move(opened);
    }
    converter->Convert(text, *out, replaced);
}

bool CCodePage::CarriesExactly(std::wstring_view text) const {
    // iconv writes a character as itself or not at all.
    bool replaced = false;
    FromWide(text, &replaced);
    return !replaced;
}

std::wstring CCodePage::GetName() const {
    return m_strName.empty() ? WideFromUtf8(ProcessCharset()) : m_strName;
}
