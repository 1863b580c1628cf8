// The 8-bit encodings into which wide texts are converted for the files that other
// programs read.
#pragma once

#include <string>
#include <string_view>

class CCodePage {
  public:
    // The process's conversion code page, settled at its first conversion and kept for the
    // life of the process. On Windows it is the calling thread's ANSI code page (before
    // NT 5.0: the default ANSI code page of the thread's locale, else the system's). Elsewhere
    // it is the charset of the locale that the environment names (LC_ALL, LC_CTYPE, LANG);
    // the C and POSIX locales, and a locale that is not installed, mean UTF-8.
    CCodePage() = default;

    // The encoding called `name`: a Windows code page number ("936") or a charset name
    // ("GBK", "BIG5", "SHIFT_JIS", "EUC-KR", "CP1252", "UTF-8"), letters in any case. Windows
    // knows the names of the common code pages; elsewhere every charset of iconv is known.
    // Returns false, leaving `codePage` unchanged, when this platform cannot convert into it.
    static bool FromName(std::wstring_view name, CCodePage* codePage);

    // `text` in this encoding, complete and without a byte-order mark. A character that the
    // encoding lacks becomes its replacement ("?"; U+FFFD in UTF-8 on Windows), and
    // `replaced`, when given, tells whether any did. On Windows a character may instead
    // become a similar one that the code page has (best fit), which is not reported here
    // (see CarriesExactly).
    std::string FromWide(std::wstring_view text, bool* replaced = nullptr) const;
    // Whether FromWide's bytes of `text` stand for `text` itself: no character replaced and
    // none written as a similar one by best fit (in code page 1252 "Ā" becomes "A").
    // Only Windows converts by best fit; elsewhere this is whether nothing was replaced.
    bool CarriesExactly(std::wstring_view text) const;
    // Appends FromWide's bytes of `text` to `out`, which keeps what it held before; for many
    // short texts in one buffer without a string of their own each. After an exception
    // `out` may hold part of the text.
    void AppendFromWide(std::wstring_view text, std::string* out, bool* replaced = nullptr) const;

    // Whether this encoding writes every ASCII character as the one byte of that value, as
    // the JSON of the manifests and the version file need. UTF-16, UTF-32, UTF-7 and EBCDIC
    // do not, nor does an encoding that lacks an ASCII character.
    bool WritesAsciiAsItself() const;

    // The encoding's name for messages: the name it was chosen by, or for the process's
    // code page the code page or charset it stands for.
    std::wstring GetName() const;

  private:
    // The Windows code page that `name` denotes: its number, "CP<n>", "WINDOWS-<n>",
    // "ISO-8859-<n>" or a common charset name; 0 when it denotes none.
    static unsigned int CodePageNumberFromName(std::wstring_view name);
    // The iconv charset that `name` denotes: for a code page number its charset, otherwise
    // the name itself; empty when the name holds anything but ASCII letters, digits, "-",
    // "_", "." and ":".
    static std::string CharsetFromName(std::wstring_view name);

    // The name given to FromName; empty for the process's code page.
    std::wstring m_strName;
    // Windows: the code page to convert into. Unused elsewhere.
    unsigned int m_nCodePage = 0;
    // Elsewhere: the iconv charset to convert into. Unused on Windows.
    std::string m_strCharset;
};
