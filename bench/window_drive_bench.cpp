// Drives Tarnvel.exe from outside, as an operator does, and times it: starts the program in
// FOLDER, presses "添加目录", confirms the picker (which opens on the program's current
// directory, FOLDER), presses "保存文件" and waits for the message that the save succeeded.
// The time runs from the picker's OK to that message: the add-folder and the save. Each
// run starts the program afresh; FOLDER's files are in the page cache after the first,
// untimed run, and the manifests that a run writes into FOLDER are removed after it. The
// list must hold FILES rows, or the run counts as failed (the picker can
// pick another folder).
//
// Usage, under Wine on an X display:
//   window_drive_bench.exe TARNVEL_EXE FOLDER FILES [RUNS]
//
// Wine's X11 driver waits up to 2 s for a window manager to withdraw each top-level window
// that is hidden, the picker among them. On a display without one (Xvfb) every run would
// carry that wait, so first let Wine place its windows itself:
//   wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int kAddFolder = 1002;
constexpr int kSave = 1003;
constexpr int kFileList = 1000;

using Clock = std::chrono::steady_clock;

// The first visible top-level window of process `process` for which `accept` is true.
template <typename Accept>
HWND FindProcessWindow(DWORD process, Accept accept) {
    struct Search {
        DWORD process;
        Accept* accept;
        HWND found;
    } search{process, &accept, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner != search.process || !::IsWindowVisible(window) ||
                !(*search.accept)(window)) {
                return TRUE;
            }
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits up to `seconds` for a window as FindProcessWindow finds it.
template <typename Accept>
HWND WaitForWindow(DWORD process, Accept accept, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (HWND window = FindProcessWindow(process, accept)) {
            return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

// Removes the manifests that a save wrote into `folder`, so that the next run finds the
// same files.
void RemoveManifests(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*.json").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            ::DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    ::DeleteFileW((folder + L"\\LuaGameVersion.ini").c_str());
}

// The text of the item selected in the folder tree of `picker`, which belongs to `process`:
// read through memory lent in that process, since a tree view's texts cannot cross
// processes in a message.
std::wstring SelectedFolderName(HANDLE process, HWND picker) {
    const HWND tree = ::FindWindowExW(picker, nullptr, WC_TREEVIEWW, nullptr);
    const LRESULT item = ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (!tree || !item) {
        return {};
    }
    constexpr std::size_t kLength = MAX_PATH;
    auto* remote = static_cast<unsigned char*>(::VirtualAllocEx(
        process, nullptr, sizeof(TVITEMW) + kLength * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    if (!remote) {
        return {};
    }
    TVITEMW request{};
    request.mask = TVIF_TEXT;
    request.hItem = reinterpret_cast<HTREEITEM>(item);
    request.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
    request.cchTextMax = kLength;
    wchar_t text[kLength] = {};
    if (::WriteProcessMemory(process, remote, &request, sizeof(request), nullptr) &&
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote))) {
        ::ReadProcessMemory(process, remote + sizeof(TVITEMW), text, sizeof(text) - 2, nullptr);
    }
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return text;
}

bool HasChild(HWND window, const wchar_t* className) {
    return ::FindWindowExW(window, nullptr, className, nullptr) != nullptr;
}

// One run: the seconds from the picker's OK to the success message, or a negative number
// when the run failed.
double DriveOnce(const std::wstring& program, const std::wstring& folder, int files) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process)) {
        std::fprintf(stderr, "cannot start the program (error %lu)\n", ::GetLastError());
        return -1;
    }
    double seconds = -1;
    const DWORD id = process.dwProcessId;
    const HWND main = WaitForWindow(
        id, [](HWND window) { return ::GetDlgItem(window, kFileList) != nullptr; }, 60);
    if (main) {
        ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(kAddFolder, BN_CLICKED), 0);
        HWND picker = WaitForWindow(
            id, [&](HWND window) { return window != main && HasChild(window, WC_TREEVIEWW); }, 60);
        // The picker expands its tree towards the current directory in steps: OK before it
        // arrives would pick a folder above.
        const std::wstring leaf = folder.substr(folder.find_last_of(L'\\') + 1);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (picker && SelectedFolderName(process.hProcess, picker) != leaf) {
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "the picker did not reach the folder\n");
                ::PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                picker = nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (picker) {
            const auto start = Clock::now();
            ::PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            // Queued behind the add-folder command, which runs inside the picker's click.
            ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(kSave, BN_CLICKED), 0);
            const HWND message = WaitForWindow(
                id,
                [&](HWND window) {
                    return window != main && window != picker && HasChild(window, L"Static") &&
                           !HasChild(window, WC_TREEVIEWW);
                },
                600);
            const std::chrono::duration<double> elapsed = Clock::now() - start;
            const LRESULT rows =
                ::SendMessageW(::GetDlgItem(main, kFileList), LVM_GETITEMCOUNT, 0, 0);
            if (message && rows == files) {
                seconds = elapsed.count();
            } else {
                std::fprintf(stderr, "the run listed %ld rows, not %d\n", static_cast<long>(rows),
                             files);
            }
        }
    }
    ::TerminateProcess(process.hProcess, 0);
    ::WaitForSingleObject(process.hProcess, 10000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    RemoveManifests(folder);
    return seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_drive_bench.exe TARNVEL_EXE FOLDER FILES [RUNS]\n");
        return 1;
    }
    const std::wstring program = argv[1];
    const std::wstring folder = argv[2];
    const int files = std::stoi(argv[3]);
    const int runs = argc > 4 ? std::stoi(argv[4]) : 3;
    DriveOnce(program, folder, files);
    double total = 0;
    int timed = 0;
    for (int run = 0; run < runs; ++run) {
        const double seconds = DriveOnce(program, folder, files);
        if (seconds >= 0) {
            std::printf("run %d: %.2f s\n", run + 1, seconds);
            total += seconds;
            ++timed;
        }
    }
    if (timed == 0) {
        return 1;
    }
    std::printf("mean of %d runs: %.2f s\n", timed, total / timed);
    return 0;
}
