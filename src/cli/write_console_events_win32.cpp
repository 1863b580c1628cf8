// `tarnvel-cli.exe write` sent Ctrl-C at a random moment of a save, as a console user would.
// Built only in the Windows build: it drives the console itself. After each round the output
// folder must hold the earlier set or the new one, whole, and no file of a save in progress;
// the exit code and the message must say which.
//
// Usage: write_console_events_win32 TARNVEL-CLI [ROUNDS]
//
// Ctrl-Break is not sent: Wine's console server delivers Ctrl-C only (GenerateConsoleCtrlEvent
// of Ctrl-Break fails there with ERROR_INVALID_HANDLE).
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr DWORD kControlCExit = 0xC000013A;
constexpr DWORD kChildTimeoutMilliseconds = 60000;
int g_failures = 0;

void Fail(const std::string& text) {
    std::fprintf(stderr, "FAIL: %s\n", text.c_str());
    ++g_failures;
}

// This program shares its console with the writes it starts, so it receives each Ctrl-C it
// sends and ignores it. A handler rather than SetConsoleCtrlHandler(NULL, TRUE): children
// inherit the latter and would ignore Ctrl-C too.
BOOL WINAPI IgnoreConsoleEvent(DWORD) {
    return TRUE;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Md5(const std::string& bytes) {
    unsigned char digest[16] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0);
    BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                   static_cast<ULONG>(bytes.size()), 0);
    BCryptFinishHash(hash, digest, sizeof digest, 0);
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    std::string hex;
    for (unsigned char byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        hex += pair;
    }
    return hex;
}

// A tree "DIR/upd" with KINDS game folders whose files say TAG.
void MakeTree(const fs::path& dir, const std::string& tag, int kinds) {
    for (int i = 1; i <= kinds; ++i) {
        fs::path game = dir / "upd" / "app" / "games" / ("g" + tag + std::to_string(i));
        fs::create_directories(game);
        std::ofstream(game / "f.lua", std::ios::binary) << tag << " " << i << "\n";
    }
    std::ofstream(dir / "upd" / "readme.txt", std::ios::binary) << tag << "\n";
}

// The files of a folder, by name, with their bytes.
std::map<std::wstring, std::string> FolderFiles(const fs::path& dir) {
    std::map<std::wstring, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        files[entry.path().filename().wstring()] = ReadBytes(entry.path());
    }
    return files;
}

void CopyFolder(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to);
}

long long Microseconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000000 / frequency.QuadPart;
}

struct Run {
    DWORD exitCode = 0;
    std::string errors;
    // Microseconds from the taking of the output folder's lock to the end; -1 when the lock
    // was not seen.
    long long saveSpan = -1;
};

// Runs `TARNVEL write TREE -o OUT -q -j1` on this console. When `delay` is set, sends Ctrl-C
// to the console that many microseconds after the write took the folder's lock: the save
// begins then, so that the event falls into it rather than into the start of the program,
// which under Wine takes most of a run.
Run Write(const std::wstring& tarnvel, const fs::path& tree, const fs::path& out,
          const fs::path& errorFile, long long delay) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE errors = CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring line = L"\"" + tarnvel + L"\" write \"" + tree.wstring() + L"\" -o \"" +
                        out.wstring() + L"\" -q -j1";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = errors;
    startup.hStdError = errors;
    PROCESS_INFORMATION process = {};
    Run run;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        CloseHandle(errors);
        Fail("cannot start " + fs::path(tarnvel).string());
        run.exitCode = GetLastError();
        return run;
    }
    CloseHandle(errors);
    const std::wstring lock = (out / L".tarnvel-lock").wstring();
    long long locked = -1;
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        if (GetFileAttributesW(lock.c_str()) != INVALID_FILE_ATTRIBUTES) {
            locked = Microseconds();
            break;
        }
        Sleep(1);
    }
    if (locked >= 0 && delay >= 0) {
        Sleep(static_cast<DWORD>(delay / 1000));
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            Fail("cannot send Ctrl-C: error " + std::to_string(GetLastError()));
        }
    }
    if (WaitForSingleObject(process.hProcess, kChildTimeoutMilliseconds) != WAIT_OBJECT_0) {
        Fail("the write did not end within a minute");
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    if (locked >= 0) {
        run.saveSpan = Microseconds() - locked;
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.errors = ReadBytes(errorFile);
    return run;
}

// Empty when every MD5_n of the version file is its manifest's digest and nothing of a save
// in progress is left, else what is wrong.
std::string Whole(const fs::path& dir) {
    std::ifstream version(dir / "LuaGameVersion.ini", std::ios::binary);
    if (!version) {
        return "no version file";
    }
    std::map<std::string, std::string> kinds;
    std::map<std::string, std::string> digests;
    std::string line;
    while (std::getline(version, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, equals);
        if (key.rfind("KindID_", 0) == 0) {
            kinds[key.substr(7)] = line.substr(equals + 1);
        } else if (key.rfind("MD5_", 0) == 0) {
            digests[key.substr(4)] = line.substr(equals + 1);
        }
    }
    if (kinds.empty()) {
        return "the version file names no kind";
    }
    for (const auto& [n, kind] : kinds) {
        if (Md5(ReadBytes(dir / (kind + ".json"))) != digests[n]) {
            return "MD5_" + n + " does not match " + kind + ".json";
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().wstring().find(L".tarnvel-") != std::wstring::npos) {
            return "left: " + entry.path().filename().string();
        }
    }
    return {};
}

// "A" or "B" when the folder holds that set byte for byte (a write never removes the
// manifests of kinds it does not list), else "mixed".
std::string WhichSet(const fs::path& dir, const std::map<std::wstring, std::string>& a,
                     const std::map<std::wstring, std::string>& b) {
    std::map<std::wstring, std::string> held = FolderFiles(dir);
    for (const auto& [name, set] : {std::pair{"A", &a}, std::pair{"B", &b}}) {
        bool same = true;
        for (const auto& [file, bytes] : *set) {
            auto found = held.find(file);
            same = same && found != held.end() && found->second == bytes;
        }
        if (same) {
            return name;
        }
    }
    return "mixed";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: write_console_events_win32 TARNVEL-CLI [ROUNDS]\n");
        return 2;
    }
    std::wstring tarnvel = argv[1];
    int rounds = argc > 2 ? std::stoi(argv[2]) : 20;
    // A console of our own: the one that Wine gives a program started without a terminal
    // takes no console events.
    FreeConsole();
    if (!AllocConsole()) {
        std::fprintf(stderr, "cannot make a console: error %lu\n", GetLastError());
        return 1;
    }
    SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    fs::path work = fs::path(temp) / ("tarnvel-console-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(work);
    fs::create_directories(work);
    MakeTree(work / "A", "a", 150);
    MakeTree(work / "B", "b", 150);
    fs::path errorFile = work / "err.txt";
    for (const char* set : {"A", "B"}) {
        Run run =
            Write(tarnvel, work / set / "upd", work / ("ref" + std::string(set)), errorFile, -1);
        if (run.exitCode != 0) {
            std::fprintf(stderr, "the reference write of %s failed: %s\n", set, run.errors.c_str());
            fs::remove_all(work);
            return 1;
        }
    }
    std::map<std::wstring, std::string> setA = FolderFiles(work / "refA");
    std::map<std::wstring, std::string> setB = FolderFiles(work / "refB");

    // How long one save of B over A takes here, to spread the events over it.
    fs::path out = work / "out";
    CopyFolder(work / "refA", out);
    long long span = Write(tarnvel, work / "B" / "upd", out, errorFile, -1).saveSpan;
    if (span < 0) {
        std::fprintf(stderr, "the timed write took no lock in %ls\n", out.c_str());
        fs::remove_all(work);
        return 1;
    }

    std::mt19937_64 random(std::random_device{}());
    std::map<std::string, int> outcomes;
    for (int round = 1; round <= rounds; ++round) {
        CopyFolder(work / "refA", out);
        long long delay = std::uniform_int_distribution<long long>(0, span + span / 10)(random);
        Run run = Write(tarnvel, work / "B" / "upd", out, errorFile, delay);
        std::ostringstream what;
        what << "round " << round << " (Ctrl-C " << delay << " us into the save)";
        if (run.exitCode != 0 && run.exitCode != kControlCExit) {
            Fail(what.str() + ": exit code " + std::to_string(run.exitCode) +
                 ", not 0 or 0xC000013A: " + run.errors);
        }
        std::string problem = Whole(out);
        if (!problem.empty()) {
            Fail(what.str() + ": " + problem);
        }
        std::string set = WhichSet(out, setA, setB);
        if (set == "mixed") {
            Fail(what.str() + ": neither the old nor the new set");
        }
        bool interrupted = run.errors.find("interrupted by Ctrl-C") != std::string::npos;
        if (interrupted && set == "A" &&
            (run.errors.find("nothing was saved; ") == std::string::npos ||
             run.errors.find(" is as it was") == std::string::npos)) {
            Fail(what.str() + ": old set kept but the message says: " + run.errors);
        }
        if (interrupted && set == "B" &&
            run.errors.find("the save was completed first") == std::string::npos) {
            Fail(what.str() + ": new set in place but the message says: " + run.errors);
        }
        if (interrupted && run.exitCode != kControlCExit) {
            Fail(what.str() + ": interrupted but ended with exit code " +
                 std::to_string(run.exitCode));
        }
        ++outcomes[run.saveSpan < 0 ? "unsent" : set + (interrupted ? "-deferred" : "")];
    }
    std::printf("rounds: %d done; one save took %lld us; outcomes:", rounds, span);
    for (const auto& [outcome, count] : outcomes) {
        std::printf(" %s=%d", outcome.c_str(), count);
    }
    std::printf("\n");
    fs::remove_all(work);
    // Rounds whose event fell after the save prove nothing about the deferral.
    if (outcomes["A-deferred"] + outcomes["B-deferred"] == 0) {
        Fail("no Ctrl-C fell into a save");
    }
    if (g_failures != 0) {
        std::fprintf(stderr, "%d failures\n", g_failures);
        return 1;
    }
    return 0;
}
