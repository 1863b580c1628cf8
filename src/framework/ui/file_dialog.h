// CFileDialog: the system's open-file dialog, Explorer-style, with one or several files.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <string>

#include "framework/ui/wnd.h"

class CFileDialog {
  public:
    // A position in the selection, for GetNextPathName; null after the last file.
    using POSITION = const wchar_t*;

    // An open-file dialog owned by `parent` (may be null). `defaultExt` is appended to names
    // typed without an extension (empty: nothing); `fileName` is the initial file name;
    // `flags` are OFN_ flags, to which OFN_EXPLORER is added; `filter` is a list of
    // "name|pattern|" pairs ending with a second "|". The dialog's own file-name buffer holds
    // MAX_PATH characters; a caller that expects more replaces m_ofn.lpstrFile and
    // m_ofn.nMaxFile before DoModal.
    CFileDialog(LPCWSTR defaultExt, LPCWSTR fileName, DWORD flags, LPCWSTR filter, CWnd* parent);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // Runs the dialog: IDOK when the operator confirmed a selection that fits in the
    // file-name buffer, IDCANCEL otherwise.
    INT_PTR DoModal();

    // The first file of the selection, or null when there is none.
    POSITION GetStartPosition() const;
    // The full path of the file at `position`, which moves on to the next file (null after
    // the last). A multiple selection is handed out as the folder joined with each name.
    std::wstring GetNextPathName(POSITION& position) const;

    OPENFILENAMEW m_ofn{};

  private:
    std::wstring m_strDefExt;
    std::wstring m_strFilter;
    std::wstring m_strFileName;
};
