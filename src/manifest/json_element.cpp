#include <string>
#include <string_view>

#include "catalog/file_catalog.h"

namespace {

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

}  // namespace

bool CFileCatalog::FormatJsonElement(CFileEntry* entry, std::string* element,
                                     const std::wstring& rootName, bool* replaced) {
    if (!entry) {
        return false;
    }
    // Built at its exact size: every entry keeps its URL.
    std::wstring url;
    url.reserve(m_strUpdateURL.size() + rootName.size() + entry->m_strRelativeDir.size() +
                entry->m_strFileName.size() + 2);
    url.append(m_strUpdateURL).append(L"/").append(rootName).append(L"/");
    url.append(entry->m_strRelativeDir).append(entry->m_strFileName);
    entry->m_strURL = std::move(url);
    bool anyReplaced = false;
    const auto value = [&](const std::wstring& text) {
        bool lost = false;
        std::string converted = m_codePage.FromWide(EscapeForJson(text), &lost);
        anyReplaced = anyReplaced || lost;
        return converted;
    };
    std::string text = "\t{\r\n\t\t\t\"FileName\":\"";
    text += value(entry->m_strFileName);
    text += "\",\r\n\t\t\t\"FileMD5\":\"";
    text += value(entry->m_strMD5);
    text += "\",\r\n\t\t\t\"Length\":";
    text += std::to_string(entry->m_nLength);
    text += ",\r\n\t\t\t\"LocalPath\":\"";
    text += value(entry->m_strRelativeDir);
    text += "\",\r\n\t\t\t\"URL\":\"";
    text += value(entry->m_strURL);
    text += "\"\r\n\t}\r\n";
    *element = std::move(text);
    if (replaced) {
        *replaced = anyReplaced;
    }
    return true;
}
