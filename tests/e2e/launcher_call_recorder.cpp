// Linked into a recording build of the launcher (and of the benchmark's
// minimal launch). Before WinMain, the program's import of ShellExecuteExA
// (or ShellExecuteA) is redirected to a recorder that appends one line per
// call to C:\winapps-tests\launcher-calls.log and passes the call on:
//   <epoch ms> <function> <mask, hex> [<working folder>] <file>
// (ShellExecuteA has no mask: "-"). So a case sees what the launcher handed
// to the shell, and when, whichever browser the user chose answers it.
// With WINAPPS_SHELL_CALLS_NOT_PASSED set in the environment, the call is
// only recorded and reported as carried out: the benchmark's launches open
// no browser.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "import_swap.h"

namespace {

using ShellExecuteExAFn = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
using ShellExecuteAFn = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

ShellExecuteExAFn gRealShellExecuteExA = nullptr;
ShellExecuteAFn gRealShellExecuteA = nullptr;

// What ShellExecuteA returns for a call carried out: anything above 32.
const INT_PTR kCarriedOut = 33;

// Milliseconds since 1970, the clock of the tests' other recorders.
long long EpochMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    constexpr unsigned long long kTicksPerMs = 10000, kMsFrom1601To1970 = 11644473600000ULL;
    return static_cast<long long>(ticks.QuadPart / kTicksPerMs - kMsFrom1601To1970);
}

void Log(const std::string& text) {
    const std::string line = std::to_string(EpochMs()) + " " + text + "\r\n";
    HANDLE log = CreateFileA("C:\\winapps-tests\\launcher-calls.log", FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
}

std::string OrEmpty(const char* text) { return text ? text : ""; }

bool PassedOn() { return GetEnvironmentVariableA("WINAPPS_SHELL_CALLS_NOT_PASSED", nullptr, 0) == 0; }

BOOL WINAPI RecordShellExecuteExA(SHELLEXECUTEINFOA* info) {
    char mask[16];
    wsprintfA(mask, "0x%lx", info->fMask);
    Log(std::string("ShellExecuteExA ") + mask + " [" + OrEmpty(info->lpDirectory) + "] " + OrEmpty(info->lpFile));
    if (PassedOn()) return gRealShellExecuteExA(info);
    info->hInstApp = reinterpret_cast<HINSTANCE>(kCarriedOut);
    return TRUE;
}

HINSTANCE WINAPI RecordShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                     INT show) {
    Log("ShellExecuteA - [" + OrEmpty(directory) + "] " + OrEmpty(file));
    if (PassedOn()) return gRealShellExecuteA(owner, verb, file, parameters, directory, show);
    return reinterpret_cast<HINSTANCE>(kCarriedOut);
}

struct InstallRecorders {
    InstallRecorders() {
        gRealShellExecuteExA = reinterpret_cast<ShellExecuteExAFn>(testsupport::SwapImport(
            "shell32.dll", "ShellExecuteExA", reinterpret_cast<void*>(RecordShellExecuteExA)));
        gRealShellExecuteA = reinterpret_cast<ShellExecuteAFn>(testsupport::SwapImport(
            "shell32.dll", "ShellExecuteA", reinterpret_cast<void*>(RecordShellExecuteA)));
        if (!gRealShellExecuteExA && !gRealShellExecuteA) Log("missing ShellExecuteExA and ShellExecuteA");
    }
} gInstallRecorders;

}  // namespace
