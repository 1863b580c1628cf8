// CManifestDlg: the main dialog. It owns the catalogue, shows it in the list view and runs
// the operator's commands: add a folder, add files, delete the selected entries, save the
// manifests into the current directory.
#pragma once

#include <windows.h>

#include <string>

#include "catalog/file_catalog.h"
#include "framework/ui/dialog.h"
#include "framework/ui/list_ctrl.h"
#include "res/resource.h"

class CManifestDlg : public CDialog {
  public:
    // The main dialog, owned by `parent` (may be null), with an empty catalogue.
    explicit CManifestDlg(CWnd* parent = nullptr);
    ~CManifestDlg() override = default;

    // Adds the system menu's about item, sets the icons, sets up the list view's style and
    // columns and loads the settings. Returns TRUE: the focus goes to the first tab stop.
    BOOL OnInitDialog() override;

    // Reads the update URL from the settings file (default "default") and shows it.
    void LoadSettings();
    // Takes the update URL from its box, writes it to the settings file (a failed write is
    // not reported) and hands it to the catalogue.
    void StoreSettings();

    // Adds every file below `folder` to the catalogue, with the root name m_strRootName.
    void ScanFolder(std::wstring folder);
    // Empties the list view and fills it from the catalogue: the newest entry on top, every
    // row selected.
    void RefreshList();

    HICON m_hIcon;
    CFileCatalog m_catalog;
    // Root name of the folder added last; empty until the first.
    std::wstring m_strRootName;
    CListCtrl m_list;
    std::wstring m_strUpdateURL;

  protected:
    // Binds the list view to m_list and the URL box to m_strUpdateURL.
    void DoDataExchange(CDataExchange* pDX) override;
    // The message map, in the order of the dialog's layout description.
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Called for every system command: the about item opens the about box.
    void OnSysCommand(UINT id, LPARAM lParam);
    // Called to paint the window: while minimised, its icon centred in the client area.
    void OnPaint();
    // Called when the minimised window is dragged: the icon to show.
    HCURSOR OnQueryDragIcon();

    // Called when the operator presses "Debug测试".
    void OnDebugTest();
    // Called when the operator presses "添加文件" (the button is disabled).
    void OnAddFiles();
    // Called when the operator presses "添加目录".
    void OnAddFolder();
    // Called when the operator presses "保存文件".
    void OnSave();
    // Called on a right click in the list: nothing happens.
    void OnFileListRClick(NMHDR* header, LRESULT* result);
    // Called when the operator presses "删除选中".
    void OnDeleteSelected();

  private:
    // Runs `change` on the catalogue, then empties the list and refills it from the
    // catalogue. The refill also runs when `change` throws, so that no row is left pointing
    // at an entry that the change deleted.
    template <typename Change>
    void ChangeCatalog(Change&& change);
};
