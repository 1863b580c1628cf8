/*
 * Sets up the main dialog and routes its messages. DialogProc compares each message with the ones
 * it handles, and passes the rest to the base class. The button handlers are in
 * manifest_dlg_commands.cpp; those that change the catalogue finish through RefreshList, which
 * rebuilds the rows because their item data points at catalogue entries. DoDataExchange must have
 * bound m_list before OnInitDialog inserts the columns.
 */
#include "app/manifest_dlg.h"

#include "app/about_dlg.h"
#include "app/file_list_fill.h"
#include "catalog/folder_scan.h"
#include "framework/ui/paint_dc.h"
#include "framework/ui/win_app.h"

namespace {

struct ColumnLayout {
    LPCWSTR heading;
    int width;
};

// The position here is the column index, and FillList writes texts[column] to that same index, so
// the order must stay that of GetListRowTexts.
constexpr ColumnLayout kColumns[] = {
    {L"序号", 40}, {L"文件MD5", 180}, {L"文件版本", 80},
    {L"长度", 80}, {L"文件名", 200},  {L"文件路径", 800},
};

// Keeps a window from redrawing while it lives, then has it redrawn once.
class ScopedNoRedraw {
  public:
    explicit ScopedNoRedraw(const CWnd& window) : m_window(window) { m_window.SetRedraw(FALSE); }
    ~ScopedNoRedraw() {
        m_window.SetRedraw(TRUE);
        // Turning redraw back on does not itself repaint what changed meanwhile, so the window is
        // marked for painting.
        m_window.Invalidate();
    }
    ScopedNoRedraw(const ScopedNoRedraw&) = delete;
    ScopedNoRedraw& operator=(const ScopedNoRedraw&) = delete;

  private:
    const CWnd& m_window;
};

}  // namespace

CManifestDlg::CManifestDlg(CWnd* parent) : CDialog(IDD_MAIN_DIALOG, parent) {
    m_hIcon = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_APP_ICON));
}

void CManifestDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FILE_LIST, m_list);
    DDX_Text(pDX, IDC_UPDATE_URL, m_strUpdateURL);
}

BOOL CManifestDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (HMENU systemMenu = GetSystemMenu(FALSE)) {
        wchar_t* text = nullptr;
        // With a zero length, LoadStringW hands out the read-only resource text itself.
        const int length = ::LoadStringW(AfxGetInstanceHandle(), IDS_ABOUT_ITEM,
                                         reinterpret_cast<LPWSTR>(&text), 0);
        if (length > 0) {
            // Resource strings carry a length and need not end in a null, while AppendMenuW
            // expects one, hence the copy.
            const std::wstring aboutItem(text, static_cast<size_t>(length));
            ::AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(systemMenu, MF_STRING, IDM_ABOUT, aboutItem.c_str());
        }
    }

    // TRUE sets the large icon, FALSE the small one.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_list.SetExtendedStyle(0, LVS_EX_FULLROWSELECT);
    int column = 0;
    for (const ColumnLayout& layout : kColumns) {
        m_list.InsertColumn(column++, layout.heading, LVCFMT_LEFT, layout.width);
    }

    LoadSettings();
    return TRUE;
}

INT_PTR CManifestDlg::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND) {
        // OnSysCommand passes ids other than the about item to the base class itself, so moving or
        // closing the window still works although TRUE is returned here.
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        return TRUE;
    }
    if (message == WM_PAINT) {
        OnPaint();
        return TRUE;
    }
    if (message == WM_QUERYDRAGICON) {
        // One of the messages whose result the dialog procedure returns itself.
        return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    }
    if (IsCommand(message, wParam, IDC_DEBUG_TEST, BN_CLICKED)) {
        OnDebugTest();
        return TRUE;
    }
    if (IsCommand(message, wParam, IDC_ADD_FILES, BN_CLICKED)) {
        OnAddFiles();
        return TRUE;
    }
    if (IsCommand(message, wParam, IDC_ADD_FOLDER, BN_CLICKED)) {
        OnAddFolder();
        return TRUE;
    }
    if (IsCommand(message, wParam, IDC_SAVE, BN_CLICKED)) {
        OnSave();
        return TRUE;
    }
    if (NMHDR* header = GetNotify(message, lParam, IDC_FILE_LIST, NM_RCLICK)) {
        LRESULT result = 0;
        OnFileListRClick(header, &result);
        // For a notification the dialog procedure's return value only says whether it was handled;
        // the result itself has to be stored separately.
        return SetNotifyResult(result);
    }
    if (IsCommand(message, wParam, IDC_DELETE_SELECTED, BN_CLICKED)) {
        OnDeleteSelected();
        return TRUE;
    }
    return CDialog::DialogProc(message, wParam, lParam);
}

void CManifestDlg::OnSysCommand(UINT id, LPARAM lParam) {
    // The system keeps the low four bits of a command id for itself.
    if ((id & 0xFFF0) == IDM_ABOUT) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void CManifestDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = ::GetSystemMetrics(SM_CXICON);
    const int iconHeight = ::GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    // Adding 1 before halving rounds an odd remainder up: a client width of 37 with a 32 pixel
    // icon gives (37 - 32 + 1) / 2 = 3, and a width of 36 gives 2.
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CManifestDlg::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

// m_strRootName must already belong to `folder`; OnAddFolder sets it first. The leading :: selects
// the free function, which this member's name would otherwise hide.
void CManifestDlg::ScanFolder(std::wstring folder) {
    ::ScanFolder(m_catalog, folder, m_strRootName);
}

void CManifestDlg::RefreshList() {
    // Drawing the list after every row would make a large catalogue take minutes.
    const ScopedNoRedraw noRedraw(m_list);
    // FillList inserts from position 0 and clears nothing, so rows left here would stay below the
    // new ones, possibly pointing at deleted entries.
    m_list.DeleteAllItems();
    FillList(m_catalog, m_list);
}
