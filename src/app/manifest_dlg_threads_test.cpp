// The window is one thread: adding a folder, however large, measures on that thread alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/manifest_dlg.h"
#include "app/manifest_dlg_fixture.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::MainDialogTest;
using testing_support::TempTree;

// Every thread that starts in this process runs the program's TLS callbacks first, before
// any code of its own: counting them counts the threads started.
std::atomic<int> g_threadsStarted{0};

void NTAPI CountThreadStart(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) {
        ++g_threadsStarted;
    }
}

// The loader calls the callbacks listed between the C runtime's .CRT$XLA and .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLT"), used)) const PIMAGE_TLS_CALLBACK kCountThreadStart =
    CountThreadStart;

TEST_F(MainDialogTest, AddFolderMeasuresOnTheWindowsThreadAlone) {
    // The count sees a thread that starts.
    const int before = g_threadsStarted;
    std::thread([] {}).join();
    ASSERT_EQ(g_threadsStarted, before + 1);

    // Enough files, and long enough ones, to fill every lane many times over.
    TempTree tree;
    for (int file = 0; file < 200; ++file) {
        tree.WriteFile(L"update/d" + std::to_wstring(file % 5) + L"/f" + std::to_wstring(file),
                       std::string(file % 3 == 0 ? 300000 : file, 'x'));
    }
    RunMainDialog([&](CManifestDlg& dlg, HWND window) {
        const int atStart = g_threadsStarted;
        AddFolder(window, tree.Path(L"update"));
        EXPECT_EQ(dlg.m_catalog.m_entries.size(), 200u);
        EXPECT_EQ(g_threadsStarted, atStart);
    });
}

}  // namespace
