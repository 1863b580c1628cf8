/*
 * Wraps the system's OPENFILENAMEW structure. The constructor points m_ofn at strings the object
 * owns, DoModal has the selection written to the lpstrFile buffer, and GetStartPosition and
 * GetNextPathName walk that buffer. A position is a pointer into the buffer, so the buffer must
 * stay alive and unchanged during the walk.
 */
#include "framework/ui/file_dialog.h"

#include <cwchar>

#include "framework/ui/system_dialogs.h"

CFileDialog::CFileDialog(LPCWSTR defaultExt, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         CWnd* parent)
    : m_strDefExt(defaultExt ? defaultExt : L""),
      m_strFilter(filter ? filter : L""),
      m_strFileName(MAX_PATH, L'\0') {
    // The system wants the filter's parts separated and ended by null characters.
    for (wchar_t& c : m_strFilter) {
        if (c == L'|') {
            c = L'\0';
        }
    }
    if (fileName) {
        // wcsncpy adds no null character when the name fills the count, so the last character,
        // already null, is left out of it.
        wcsncpy(m_strFileName.data(), fileName, m_strFileName.size() - 1);
    }
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = parent ? parent->GetSafeHwnd() : nullptr;
    m_ofn.lpstrFilter = m_strFilter.empty() ? nullptr : m_strFilter.c_str();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_strFileName.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_strFileName.size());
    m_ofn.lpstrDefExt = m_strDefExt.empty() ? nullptr : m_strDefExt.c_str();
    m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
    return SystemDialogs().GetOpenFileName(&m_ofn) ? IDOK : IDCANCEL;
}

CFileDialog::POSITION CFileDialog::GetStartPosition() const {
    return m_ofn.lpstrFile && m_ofn.lpstrFile[0] ? m_ofn.lpstrFile : nullptr;
}

std::wstring CFileDialog::GetNextPathName(POSITION& position) const {
    const wchar_t* buffer = m_ofn.lpstrFile;
    if (!position || !buffer) {
        position = nullptr;
        return {};
    }
    // One file comes as its full path; several as the folder followed by the names, each
    // ended by a null character, the last by two.
    const size_t firstLength = wcsnlen(buffer, m_ofn.nMaxFile);
    // With the folder C:\pub followed by a.txt and b.dll, firstLength is 6 and character 7 is the
    // "a" of a.txt, so there are several files. A null character there means a single path.
    const bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && firstLength + 1 < m_ofn.nMaxFile &&
                         buffer[firstLength + 1] != L'\0';
    if (!several) {
        position = nullptr;
        return std::wstring(buffer, firstLength);
    }
    // The start position is the folder, so the first call steps over it, to offset 7 in the
    // example. The name a.txt has 5 characters, which puts `next` at offset 13, the start of
    // b.dll.
    const wchar_t* name = position == buffer ? buffer + firstLength + 1 : position;
    const wchar_t* end = buffer + m_ofn.nMaxFile;
    const size_t nameLength = wcsnlen(name, static_cast<size_t>(end - name));
    const wchar_t* next = name + nameLength + 1;
    position = next < end && *next != L'\0' ? next : nullptr;
    std::wstring path(buffer, firstLength);
    if (!path.empty() && path.back() != L'\\') {
        path += L'\\';
    }
    return path.append(name, nameLength);
}
