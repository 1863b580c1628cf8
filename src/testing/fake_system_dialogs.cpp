/*
 * Puts itself in place of the system's dialogs when constructed and withdraws when destroyed. Each
 * override first records the call's arguments, then answers from the public members, so a
 * cancelled call is recorded too. The members are read at the time of the call, so a test sets
 * them before the code under test opens a dialog.
 */
#include "testing/fake_system_dialogs.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cwchar>

namespace testing_support {

CFakeSystemDialogs::CFakeSystemDialogs() {
    SetSystemDialogs(this);
}

CFakeSystemDialogs::~CFakeSystemDialogs() {
    SetSystemDialogs(nullptr);
}

int CFakeSystemDialogs::MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    m_messageBoxes.push_back({owner, text ? text : L"", caption ? caption : L"", type});
    return m_nMessageBoxAnswer;
}

PIDLIST_ABSOLUTE CFakeSystemDialogs::BrowseForFolder(_browseinfoW* info) {
    // The strings are copied, with null read as empty, but root, displayName and data stay the
    // caller's values and may dangle once the call is over.
    m_browseCalls.push_back({info->hwndOwner, info->pidlRoot, info->pszDisplayName,
                             info->lpszTitle ? info->lpszTitle : L"", info->ulFlags, info->lpfn,
                             info->lParam});
    PIDLIST_ABSOLUTE item = nullptr;
    switch (m_pickerAnswer) {
        case PickerAnswer::Cancel:
            break;
        case PickerAnswer::Folder:
            // A folder that cannot be parsed fails the test and leaves item null, which the caller
            // sees as a cancel.
            EXPECT_EQ(::SHParseDisplayName(m_strPickedFolder.c_str(), nullptr, &item, 0, nullptr),
                      S_OK);
            break;
        case PickerAnswer::VirtualItem:
            EXPECT_EQ(::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &item), S_OK);
            break;
        case PickerAnswer::Real:
            item = CSystemDialogs::BrowseForFolder(info);
            break;
    }
    return item;
}

BOOL CFakeSystemDialogs::GetOpenFileName(OPENFILENAMEW* info) {
    std::wstring filter;
    if (const wchar_t* part = info->lpstrFilter) {
        // The filter is a run of null-ended strings closed by an empty one. "Text\0*.txt\0\0" is
        // kept as 5 + 6 = 11 characters, without the closing null.
        while (*part) {
            const size_t length = wcslen(part) + 1;
            filter.append(part, length);
            part += length;
        }
    }
    m_openFileCalls.push_back(
        {info->hwndOwner, info->Flags, filter, info->nFilterIndex,
         info->lpstrFile ? std::wstring(info->lpstrFile, wcsnlen(info->lpstrFile, info->nMaxFile))
                         : std::wstring(),
         info->nMaxFile, info->lpstrDefExt ? info->lpstrDefExt : L""});
    // The selection and the final null must fit, as in the real dialog.
    if (!m_bOpenFileConfirmed || m_strOpenFileSelection.size() + 1 > info->nMaxFile) {
        return FALSE;
    }
    // Copied by length, because a multiple selection has nulls inside it. The null added below
    // then makes the double null that ends such a list.
    std::copy(m_strOpenFileSelection.begin(), m_strOpenFileSelection.end(), info->lpstrFile);
    info->lpstrFile[m_strOpenFileSelection.size()] = L'\0';
    return TRUE;
}

std::vector<std::wstring> CFakeSystemDialogs::MessageTexts() const {
    std::vector<std::wstring> texts;
    for (const MessageBoxCall& call : m_messageBoxes) {
        texts.push_back(call.text);
    }
    return texts;
}

}  // namespace testing_support
