// The settings file of the main dialog: the update URL, kept beside the executable.
#include "app/manifest_dlg.h"
#include "framework/path.h"
#include "framework/profile.h"

namespace {

constexpr wchar_t kSection[] = L"COMMON";
constexpr wchar_t kUrlKey[] = L"COMMONURL";
constexpr wchar_t kDefaultUrl[] = L"default";

// The executable's full path with ".ini" appended: Tarnvel.exe.ini for Tarnvel.exe.
std::wstring GetSettingsFilePath() {
    return GetExecutablePath() + L".ini";
}

}  // namespace

void CManifestDlg::LoadSettings() {
    m_strUpdateURL = ReadProfileString(GetSettingsFilePath(), kSection, kUrlKey, kDefaultUrl);
    UpdateData(FALSE);
}

void CManifestDlg::StoreSettings() {
    UpdateData(TRUE);
    WriteProfileString(GetSettingsFilePath(), kSection, kUrlKey, m_strUpdateURL);
    m_catalog.m_strUpdateURL = m_strUpdateURL;
}
