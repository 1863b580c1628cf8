// The commands behind the main dialog's buttons.
#include "app/manifest_dlg.h"

#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "app/browse_folder_callback.h"
#include "catalog/folder_scan.h"
#include "catalog/measuring_pipeline.h"
#include "framework/path.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/item_id_list.h"
#include "framework/ui/message_box.h"
#include "framework/ui/system_dialogs.h"
#include "manifest/manifest_encoding.h"
#include "manifest/release_reader.h"
#include "manifest/save_options.h"
#include "manifest/save_report.h"

namespace {

// How long the window's save waits for another writer of the folder, in seconds.
constexpr unsigned kWindowSaveWaitSeconds = 5;

// The add-files dialog's file-name buffer: the whole selection, the folder and every name,
// must fit in it.
constexpr DWORD kFileNameBufferLength = 1024;

}  // namespace

template <typename Change>
void CManifestDlg::ChangeCatalog(Change&& change) {
    try {
        change();
    } catch (...) {
        RefreshList();
        throw;
    }
    RefreshList();
}

void CManifestDlg::OnAddFolder() {
    // No owner: the main window stays usable while the picker is open.
    BROWSEINFOW browse{};
    browse.hwndOwner = nullptr;
    browse.pidlRoot = nullptr;
    browse.pszDisplayName = nullptr;
    browse.lpszTitle = L"Pick a Directory";
    browse.ulFlags = 0;
    browse.lpfn = BrowseFolderCallback;
    browse.lParam = 0;
    const CItemIdList chosen(SystemDialogs().BrowseForFolder(&browse));
    if (!chosen) {
        return;
    }
    StoreSettings();
    std::wstring folder;
    if (!chosen.GetPath(&folder)) {
        return;
    }
    m_strRootName = GetRootName(folder);
    ChangeCatalog([&] { ScanFolder(folder); });
}

void CManifestDlg::OnAddFiles() {
    CFileDialog dialog(L"", L"*.*", OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT,
                       L"All Files (*.*)|*.*||", this);
    std::vector<wchar_t> fileNames(kFileNameBufferLength, L'\0');
    dialog.m_ofn.lpstrFile = fileNames.data();
    dialog.m_ofn.nMaxFile = kFileNameBufferLength;
    if (dialog.DoModal() != IDOK) {
        return;
    }
    StoreSettings();
    // The files take the root name, and the root folder, of the folder added last, and are
    // measured as a folder's files are.
    ChangeCatalog([&] {
        const auto root = std::make_shared<const CPendingRoot>(
            CPendingRoot{m_strRootName, m_catalog.m_strRootFolder});
        CMeasuringPipeline pipeline(m_catalog, 0);
        for (CFileDialog::POSITION position = dialog.GetStartPosition(); position;) {
            pipeline.Add(dialog.GetNextPathName(position), root);
        }
        pipeline.Finish();
    });
}

void CManifestDlg::OnDeleteSelected() {
    int item = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (item < 0) {
        return;
    }
    const std::wstring question =
        L"确实要删除这 " + std::to_wstring(m_list.GetSelectedCount()) + L" 项吗？";
    if (MessageBox(question.c_str(), L"系统提示", MB_YESNOCANCEL) != IDYES) {
        return;
    }
    // The rows stay in the list until the refill, so their indexes hold during the walk.
    ChangeCatalog([&] {
        while (item >= 0) {
            const int next = m_list.GetNextItem(item, LVNI_SELECTED);
            m_catalog.RemoveEntry(reinterpret_cast<CFileEntry*>(m_list.GetItemData(item)));
            item = next;
        }
    });
}

void CManifestDlg::OnSave() {
    StoreSettings();
    CSaveReport report;
    // The window waits on its one thread: only a few seconds for another writer of the
    // folder, long enough for a save to end, then it says the folder is busy.
    CSaveOptions options;
    options.nWaitSeconds = kWindowSaveWaitSeconds;
    const std::wstring folder = GetCurrentDirectoryPath();
    // An empty list is as often a dropped selection as a choice: the players' release is
    // emptied only when the operator says so.
    if (m_catalog.Entries().empty() &&
        HoldsReleaseWithFiles(folder, CManifestEncoding(m_catalog.m_codePage))) {
        if (MessageBox(L"列表为空。保存将用空的清单替换当前目录中列有文件的版本，玩家将不再收到这些"
                       L"文件。确实要保存吗？",
                       L"系统提示", MB_YESNO) != IDYES) {
            return;
        }
        options.bAllowEmpty = true;
    }
    const bool saved = m_catalog.SaveManifests(folder, &report, options);
    if (saved && report.m_leftoverFiles.empty()) {
        AfxMessageBox(L"保存成功", MB_OK);
    } else {
        // What was not written, or the temporary files that a save could not remove.
        AfxMessageBox(report.GetChineseMessage().c_str(),
                      MB_OK | (saved ? MB_ICONEXCLAMATION : MB_ICONERROR));
    }
}

void CManifestDlg::OnDebugTest() {
    AfxMessageBox(L"Debug版本才有这个功能", MB_OK);
}

void CManifestDlg::OnFileListRClick(NMHDR*, LRESULT* result) {
    *result = 0;
}
