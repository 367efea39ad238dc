// Linked into a recording build of the uninstaller. Before WinMain, the
// program's imports of ShellExecuteExA and AllowSetForegroundWindow are
// redirected to recorders that append one line per call to
// C:\winapps-tests\shell-calls.log and pass the call on:
//   <process id> AllowSetForegroundWindow <process id allowed, signed>
//   <process id> ShellExecuteExA <mask, hex> <1 inside a single-threaded apartment, else 0> <file>
// A missing import is logged as "<process id> missing <function>".
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "import_swap.h"

namespace {

using ShellExecuteExAFn = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
using AllowSetForegroundWindowFn = BOOL(WINAPI*)(DWORD);

ShellExecuteExAFn gRealShellExecuteExA = nullptr;
AllowSetForegroundWindowFn gRealAllowSetForegroundWindow = nullptr;

void Log(const std::string& text) {
    std::string line = std::to_string(GetCurrentProcessId()) + " " + text + "\r\n";
    HANDLE log = CreateFileA("C:\\winapps-tests\\shell-calls.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
}

bool InSingleThreadedApartment() {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result)) CoUninitialize();
    return result == S_FALSE;
}

BOOL WINAPI RecordShellExecuteExA(SHELLEXECUTEINFOA* info) {
    char mask[16];
    wsprintfA(mask, "0x%lx", info->fMask);
    Log(std::string("ShellExecuteExA ") + mask + (InSingleThreadedApartment() ? " 1 " : " 0 ") +
        (info->lpFile ? info->lpFile : ""));
    return gRealShellExecuteExA(info);
}

BOOL WINAPI RecordAllowSetForegroundWindow(DWORD processId) {
    Log("AllowSetForegroundWindow " + std::to_string(static_cast<long>(processId)));
    return gRealAllowSetForegroundWindow(processId);
}

struct InstallRecorders {
    InstallRecorders() {
        gRealShellExecuteExA = reinterpret_cast<ShellExecuteExAFn>(testsupport::SwapImport(
            "shell32.dll", "ShellExecuteExA", reinterpret_cast<void*>(RecordShellExecuteExA)));
        if (!gRealShellExecuteExA) Log("missing ShellExecuteExA");
        gRealAllowSetForegroundWindow = reinterpret_cast<AllowSetForegroundWindowFn>(
            testsupport::SwapImport("user32.dll", "AllowSetForegroundWindow",
                       reinterpret_cast<void*>(RecordAllowSetForegroundWindow)));
        if (!gRealAllowSetForegroundWindow) Log("missing AllowSetForegroundWindow");
    }
} gInstallRecorders;

}  // namespace
