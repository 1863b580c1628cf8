/*
 * Converts UTF-16 text into the bytes of a code page and tells whether characters were lost on the
 * way. An object whose number is 0 uses the code page of the process instead. AppendFromWide
 * measures, grows the output and then converts; CarriesExactly goes further and decodes the bytes
 * again to compare them with the text.
 */
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "framework/code_page.h"

namespace {

// The process's conversion code page, settled once: the thread's ANSI code page on NT 5.0
// and later; before, the default ANSI code page of the thread's locale, else the system's.
UINT ProcessCodePage() {
    static const UINT codePage = [] {
        OSVERSIONINFOW version{};
        version.dwOSVersionInfoSize = sizeof version;
        if (GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
            version.dwMajorVersion >= 5) {
            // This is a symbolic value that the conversion functions resolve for the calling
            // thread, so the cached answer is the rule and not a fixed number.
            return static_cast<UINT>(CP_THREAD_ACP);
        }
        char number[8] = {};
        if (GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, number, sizeof number) >
            0) {
            // The locale's answer is decimal text, such as "1252"; 0 means that it has no ANSI
            // code page, and the system's is taken.
            if (const UINT fromLocale = static_cast<UINT>(std::atoi(number)); fromLocale != 0) {
                return fromLocale;
            }
        }
        return GetACP();
    }();
    return codePage;
}

int Convert(UINT codePage, DWORD flags, std::wstring_view text, char* out, int size,
            BOOL* usedDefault) {
    return WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out,
                               size, nullptr, usedDefault);
}

}  // namespace

bool CCodePage::FromName(std::wstring_view name, CCodePage* codePage) {
    const UINT number = CodePageNumberFromName(name);
    // Both checks come before the first assignment, so a failure leaves `codePage` unchanged.
    if (number == 0 || !IsValidCodePage(number)) {
        return false;
    }
    codePage->m_strName = name;
    codePage->m_nCodePage = number;
    codePage->m_strCharset.clear();
    return true;
}

void CCodePage::AppendFromWide(std::wstring_view text, std::string* out, bool* replaced) const {
    BOOL usedDefault = FALSE;
    // WideCharToMultiByte fails on a length of 0, so empty text must not reach it; it appends
    // nothing and counts as not replaced.
    if (!text.empty()) {
        // The API takes the length as an int, which a larger size would not fit.
        if (text.size() > INT_MAX) {
            throw std::length_error("text too long to convert");
        }
        const UINT codePage = m_nCodePage != 0 ? m_nCodePage : ProcessCodePage();
        BOOL* reportDefault = &usedDefault;
        int size = Convert(codePage, 0, text, nullptr, 0, reportDefault);
        if (size == 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
            // UTF-8 and a few others cannot report the default character; invalid
            // characters are found by a strict pass instead where the code page has one.
            reportDefault = nullptr;
            usedDefault = Convert(codePage, WC_ERR_INVALID_CHARS, text, nullptr, 0, nullptr) == 0 &&
                          GetLastError() == ERROR_NO_UNICODE_TRANSLATION;
            size = Convert(codePage, 0, text, nullptr, 0, nullptr);
        }
        if (size == 0) {
            throw std::runtime_error("cannot convert text into the code page");
        }
        const size_t start = out->size();
        out->resize(start + static_cast<size_t>(size));
        // Where the default character cannot be reported, the null pointer keeps the strict pass's
        // finding in usedDefault.
        Convert(codePage, 0, text, out->data() + start, size, reportDefault);
    }
    if (replaced) {
        *replaced = usedDefault != FALSE;
    }
}

bool CCodePage::CarriesExactly(std::wstring_view text) const {
    bool replaced = false;
    const std::string bytes = FromWide(text, &replaced);
    if (replaced || bytes.empty()) {
        return !replaced;
    }
    // A character written by best fit decodes as the similar one it became.
    const UINT codePage = m_nCodePage != 0 ? m_nCodePage : ProcessCodePage();
    const int size = static_cast<int>(bytes.size());
    // In code page 1252, for example, U+0100 may be written as "A" without counting as replaced;
    // it decodes as "A" and fails the comparison below.
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring decoded(static_cast<size_t>(length), L'\0');
    if (length == 0 ||
        MultiByteToWideChar(codePage, 0, bytes.data(), size, decoded.data(), length) != length) {
        return false;
    }
    return decoded == text;
}

std::wstring CCodePage::GetName() const {
    if (!m_strName.empty()) {
        return m_strName;
    }
    CPINFOEXW info{};
    // ProcessCodePage() may return the symbolic value, so the actual number is asked for to build
    // a name such as "CP1252".
    const UINT number =
        GetCPInfoExW(ProcessCodePage(), 0, &info) ? info.CodePage : ProcessCodePage();
    return L"CP" + std::to_wstring(number);
}
