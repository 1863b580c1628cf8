// How long the main window takes to show a catalogue of 100,000 entries: the list view of
// the real dialog is refreshed from the catalogue, as after every command, and each
// refresh is timed. The entries are made in memory, so only the list view's work counts.
// Run under Wine on an X display, from the worktree:
//   xvfb-run -a cmake/wine-run.sh $PWD/build/windows/wineprefix
//   build/windows/bin/list_fill_bench.exe
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "app/manifest_dlg.h"
#include "framework/ui/win_app.h"

namespace {

constexpr int kRuns = 3;

CManifestDlg* g_dialog = nullptr;
int g_entries = 100000;

double Seconds(LARGE_INTEGER start, LARGE_INTEGER end) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

void FillCatalogue(CFileCatalog& catalog) {
    for (int i = 0; i < g_entries; ++i) {
        const std::wstring folder = L"C:\\update\\app\\games\\kind" + std::to_wstring(i % 50);
        auto* entry = new CFileEntry((folder + L"\\file" + std::to_wstring(i) + L".lua").c_str());
        entry->m_strFileName = L"file" + std::to_wstring(i) + L".lua";
        entry->m_strMD5 = L"0123456789ABCDEF0123456789ABCDEF";
        entry->m_strFileVersion = i % 10 == 0 ? L"1.0.2.15" : L"";
        entry->m_nLength = 1000u + static_cast<unsigned>(i);
        catalog.m_entries.push_back(entry);
    }
}

void CALLBACK Measure(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    CManifestDlg& dialog = *g_dialog;
    FillCatalogue(dialog.m_catalog);
    for (int run = 1; run <= kRuns; ++run) {
        LARGE_INTEGER start;
        LARGE_INTEGER end;
        ::QueryPerformanceCounter(&start);
        dialog.RefreshList();
        ::QueryPerformanceCounter(&end);
        std::printf("run %d: refreshed the list to %d rows in %.2f s\n", run,
                    dialog.m_list.GetItemCount(), Seconds(start, end));
        std::fflush(stdout);
    }
    dialog.EndDialog(IDOK);
}

}  // namespace

// Usage: list_fill_bench.exe [ENTRIES]; 100,000 entries unless told.
int wmain(int argc, wchar_t** argv) {
    if (argc > 1) {
        g_entries = std::stoi(argv[1]);
    }
    ::InitCommonControls();
    CManifestDlg dialog;
    AfxGetApp()->m_pMainWnd = &dialog;
    g_dialog = &dialog;
    ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, Measure);
    dialog.DoModal();
    AfxGetApp()->m_pMainWnd = nullptr;
    return 0;
}
