#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "catalog/file_catalog.h"

namespace {

// Whether `c` stands escaped in a JSON string: a quote, a backslash or a control character.
bool IsEscapedInJson(wchar_t c) {
    return c == L'"' || c == L'\\' || c < 0x20;
}

// `text` as the content of a JSON string: quotes, backslashes and control characters
// escaped, everything else unchanged.
std::wstring EscapeForJson(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
            case L'"':
                escaped += L"\\\"";
                break;
            case L'\\':
                escaped += L"\\\\";
                break;
            case L'\b':
                escaped += L"\\b";
                break;
            case L'\f':
                escaped += L"\\f";
                break;
            case L'\n':
                escaped += L"\\n";
                break;
            case L'\r':
                escaped += L"\\r";
                break;
            case L'\t':
                escaped += L"\\t";
                break;
            default:
                if (c < 0x20) {
                    static constexpr wchar_t kHex[] = L"0123456789abcdef";
                    escaped += L"\\u00";
                    escaped += kHex[c >> 4];
                    escaped += kHex[c & 0xF];
                } else {
                    escaped += c;
                }
                break;
        }
    }
    return escaped;
}

// Appends GetUrlPrefix's text to `url`.
void AppendUrlPrefix(std::wstring& url, const std::wstring& updateUrl,
                     const std::wstring& rootName) {
    url.append(updateUrl).append(L"/").append(rootName).append(L"/");
}

}  // namespace

std::wstring CFileCatalog::GetUrlPrefix(const std::wstring& rootName) const {
    std::wstring prefix;
    AppendUrlPrefix(prefix, m_strUpdateURL, rootName);
    return prefix;
}

bool CFileCatalog::FormatJsonElement(CFileEntry* entry, std::string* element,
                                     const std::wstring& rootName, bool* replaced) {
    if (!entry) {
        return false;
    }
    // Built at its exact size: every entry keeps its URL.
    std::wstring url;
    url.reserve(m_strUpdateURL.size() + rootName.size() + entry->m_strRelativeDir.size() +
                entry->m_strFileName.size() + 2);
    AppendUrlPrefix(url, m_strUpdateURL, rootName);
    url.append(entry->m_strRelativeDir).append(entry->m_strFileName);
    entry->m_strURL = std::move(url);
    // The element is made in the caller's buffer, which keeps its room from one element to
    // the next; a text is copied for escaping only when it holds what JSON escapes.
    std::string& text = *element;
    bool anyReplaced = false;
    // A loss in the URL is counted through the folder and the name that it ends with; its
    // start is the same in every element (see GetUrlPrefix).
    const auto value = [&](const std::wstring& field, bool counted = true) {
        bool lost = false;
        if (std::any_of(field.begin(), field.end(), IsEscapedInJson)) {
            m_codePage.AppendFromWide(EscapeForJson(field), &text, &lost);
        } else {
            m_codePage.AppendFromWide(field, &text, &lost);
        }
        anyReplaced = anyReplaced || (lost && counted);
    };
    text.assign("\t{\r\n\t\t\t\"FileName\":\"");
    value(entry->m_strFileName);
    text += "\",\r\n\t\t\t\"FileMD5\":\"";
    value(entry->m_strMD5);
    text += "\",\r\n\t\t\t\"Length\":";
    char digits[20];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, entry->m_nLength).ptr);
    text += ",\r\n\t\t\t\"LocalPath\":\"";
    value(entry->m_strRelativeDir);
    text += "\",\r\n\t\t\t\"URL\":\"";
    value(entry->m_strURL, false);
    text += "\"\r\n\t}\r\n";
    if (replaced) {
        *replaced = anyReplaced;
    }
    return true;
}
