// A stand-in for the system's dialogs in window tests: records every message box, folder
// picker and open-file dialog that the code under test opens, and answers them as the
// test says. Installed for the life of the object.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/ui/system_dialogs.h"

namespace testing_support {

class CFakeSystemDialogs : public CSystemDialogs {
  public:
    struct MessageBoxCall {
        HWND owner;
        std::wstring text;
        std::wstring caption;
        UINT type;
    };
    struct BrowseCall {
        HWND owner;
        PCIDLIST_ABSOLUTE root;
        LPWSTR displayName;
        std::wstring title;
        UINT flags;
        int(CALLBACK* callback)(HWND, UINT, LPARAM, LPARAM);
        LPARAM data;
    };
    struct OpenFileCall {
        HWND owner;
        DWORD flags;
        // The filter with its null separators.
        std::wstring filter;
        DWORD filterIndex;
        // The file-name buffer's text when the dialog opened, and its capacity.
        std::wstring initialFileName;
        DWORD maxFile;
        std::wstring defaultExt;
    };
    // Real: the system's own picker answers.
    enum class PickerAnswer { Cancel, Folder, VirtualItem, Real };

    CFakeSystemDialogs();
    ~CFakeSystemDialogs() override;

    int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) override;
    PIDLIST_ABSOLUTE BrowseForFolder(_browseinfoW* info) override;
    BOOL GetOpenFileName(OPENFILENAMEW* info) override;

    // The texts of the message boxes shown so far.
    std::vector<std::wstring> MessageTexts() const;

    std::vector<MessageBoxCall> m_messageBoxes;
    // The button every message box answers with.
    int m_nMessageBoxAnswer = IDOK;

    std::vector<BrowseCall> m_browseCalls;
    // The picker's answer: cancel, the folder m_strPickedFolder, an item without a
    // file-system path (the computer folder), or what the operator picks in the real one.
    PickerAnswer m_pickerAnswer = PickerAnswer::Cancel;
    std::wstring m_strPickedFolder;

    std::vector<OpenFileCall> m_openFileCalls;
    // Whether the open-file dialog is confirmed, and the selection it then hands out as the
    // dialog does: one full path, or the folder and the names, each ended by a null.
    bool m_bOpenFileConfirmed = false;
    std::wstring m_strOpenFileSelection;
};

}  // namespace testing_support
