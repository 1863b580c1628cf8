// The settings file of the main dialog: the update URL, kept beside the executable.
#include "app/manifest_dlg.h"
#include "framework/path.h"
#include "manifest/update_url_setting.h"

namespace {

// The executable's full path with ".ini" appended: Tarnvel.exe.ini for Tarnvel.exe.
std::wstring GetSettingsFilePath() {
    return GetExecutablePath() + L".ini";
}

}  // namespace

void CManifestDlg::LoadSettings() {
    m_strUpdateURL = ReadUpdateUrl(GetSettingsFilePath());
    UpdateData(FALSE);
}

void CManifestDlg::StoreSettings() {
    UpdateData(TRUE);
    WriteUpdateUrl(GetSettingsFilePath(), m_strUpdateURL);
    m_catalog.m_strUpdateURL = m_strUpdateURL;
}
