// Tarnvel.exe started as a program of its own, as the operator starts it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/path.h"
#include "res/resource.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempTree;

// Bounds each wait for a window or for the program's end, so a program that hangs fails the test
// instead of blocking it.
constexpr DWORD kTimeoutMs = 60000;
constexpr wchar_t kMainCaption[] = L"服务器配置自动生成XML";

std::wstring BuiltProgram() {
    const std::wstring tests = GetExecutablePath();
    return tests.substr(0, tests.find_last_of(L'\\') + 1) + L"Tarnvel.exe";
}

// The text of a window of another process.
std::wstring TextOf(HWND window) {
    // Zeroed so that a window which does not answer in time yields an empty text. WM_GETTEXT is
    // sent because GetWindowText cannot read a control of another process.
    wchar_t text[1024] = {};
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 5000, &length);
    return text;
}

// A program started with its own current directory, ended when the object goes away.
class RunningProgram {
  public:
    RunningProgram(const std::wstring& program, const std::wstring& directory) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // Quoted so that a path with spaces stays one argument, and held in a modifiable string
        // because CreateProcessW may write to its command line.
        std::wstring commandLine = L"\"" + program + L"\"";
        EXPECT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                     0, nullptr, directory.c_str(), &startup, &m_process))
            << ::GetLastError();
    }
    ~RunningProgram() {
        // Still running here means the test left early, for instance at a failed ASSERT, or the
        // program did not close in time. A wait of 0 only polls.
        if (m_process.hProcess && WaitForExit(0) == STILL_ACTIVE) {
            ::TerminateProcess(m_process.hProcess, 1);
        }
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Waits for a visible top-level window of the program with the caption `caption`.
    HWND WaitForWindow(const std::wstring& caption) const {
        // Looks up to 600 times with 100 ms pauses; the time spent searching is not counted, so
        // the wait can last longer than kTimeoutMs.
        for (DWORD waited = 0; waited < kTimeoutMs; waited += 100) {
            // The callback captures nothing, as a Windows callback must be a plain function, so
            // what it needs and what it finds travel through this struct.
            Search search{m_process.dwProcessId, caption, nullptr};
            ::EnumWindows(
                [](HWND window, LPARAM data) -> BOOL {
                    auto* search = reinterpret_cast<Search*>(data);
                    DWORD process = 0;
                    ::GetWindowThreadProcessId(window, &process);
                    // The text comes last because it sends a message to the window; the process
                    // check keeps that to the program's own windows.
                    if (process == search->process && ::IsWindowVisible(window) &&
                        TextOf(window) == search->caption) {
                        search->found = window;
                        // Ends the enumeration. EnumWindows then returns FALSE as it does on
                        // failure, so the outcome is read from `found`.
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found) {
                return search.found;
            }
            ::Sleep(100);
        }
        return nullptr;
    }

    // The program's exit code, or STILL_ACTIVE when it has not ended within `timeoutMs`.
    DWORD WaitForExit(DWORD timeoutMs) const {
        ::WaitForSingleObject(m_process.hProcess, timeoutMs);
        // STILL_ACTIVE is 259, so the tests' comparison with 0 also fails when the wait times out.
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

  private:
    struct Search {
        DWORD process;
        std::wstring caption;
        HWND found;
    };
    // Zeroed, so that the destructor can tell by a null hProcess that no program was started.
    PROCESS_INFORMATION m_process{};
};

TEST(TarnvelExeTest, StartsShowsItsWindowAndEndsWhenItCloses) {
    // Declared before the program so that it is destroyed after it: Windows does not let a folder
    // be removed while it is a running process's current directory.
    TempTree work;
    RunningProgram program(BuiltProgram(), work.Root());
    const HWND window = program.WaitForWindow(kMainCaption);
    ASSERT_NE(window, nullptr) << "no window with the caption";
    EXPECT_NE(::GetDlgItem(window, IDC_FILE_LIST), nullptr);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(kTimeoutMs), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(work.Root()));
}

// Runs a renamed copy from a current directory other than its own folder, which tells apart files
// placed beside the executable from files written to the current directory.
TEST(TarnvelExeTest, SettingsFileAndMessageCaptionFollowTheExecutablesName) {
    TempTree folder;
    const std::wstring program = folder.Path(L"Other.exe");
    ASSERT_TRUE(::CopyFileW(BuiltProgram().c_str(), program.c_str(), FALSE));
    const std::string settings = "; kept\r\n[COMMON]\r\nCOMMONURL=http://cdn.example.com/u\r\n";
    folder.WriteFile(L"Other.exe.ini", settings);
    const std::wstring work = folder.MakeDir(L"work");

    {
        // Opened and closed: the settings file is read, not written.
        RunningProgram run(program, work);
        const HWND window = run.WaitForWindow(kMainCaption);
        ASSERT_NE(window, nullptr);
        // This text can only come from Other.exe.ini, so it shows that the copy read the file
        // named after itself.
        EXPECT_EQ(TextOf(::GetDlgItem(window, IDC_UPDATE_URL)), L"http://cdn.example.com/u");
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_EQ(run.WaitForExit(kTimeoutMs), 0u);
        // Compared byte for byte, so even a rewrite with the same settings but another layout or
        // without the comment would fail.
        EXPECT_EQ(ReadFileBytes(folder.Path(L"Other.exe.ini")), settings);
    }
    {
        // Saved: the settings file is written, the success message has the program's name.
        RunningProgram run(program, work);
        const HWND window = run.WaitForWindow(kMainCaption);
        ASSERT_NE(window, nullptr);
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_SAVE, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(window, IDC_SAVE)));
        // The click was posted, not sent: a sent message would return only after the message box
        // had been closed. The caption must match exactly, so it is the file name without `.exe`.
        const HWND message = run.WaitForWindow(L"Other");
        ASSERT_NE(message, nullptr) << "no message box captioned with the program's name";
        // The text of a message box is its static control 0xFFFF.
        EXPECT_EQ(TextOf(::GetDlgItem(message, 0xFFFF)), L"保存成功");
        ::PostMessageW(message, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.WaitForExit(kTimeoutMs), 0u);
    }
    // Only the URL line is looked for, as saving may change the rest of the file.
    EXPECT_NE(
        ReadFileBytes(folder.Path(L"Other.exe.ini")).find("COMMONURL=http://cdn.example.com/u"),
        std::string::npos);
    // The generated files belong in the current directory, while the settings stay beside the
    // executable and under its new name.
    EXPECT_TRUE(std::filesystem::exists(folder.Path(L"work/0.json")));
    EXPECT_TRUE(std::filesystem::exists(folder.Path(L"work/LuaGameVersion.ini")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path(L"Tarnvel.exe.ini")));
}

}  // namespace
