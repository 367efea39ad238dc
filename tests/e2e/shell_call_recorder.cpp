// Linked into a recording build of the uninstaller. Before WinMain, the
// program's imports of ShellExecuteExA, AllowSetForegroundWindow,
// CreateProcessA and DeleteFileA are redirected to recorders that append one
// line per call to C:\winapps-tests\shell-calls.log and pass the call on:
//   <process id> AllowSetForegroundWindow <process id allowed, signed>
//   <process id> ShellExecuteExA <mask, hex> <1 inside a single-threaded apartment, else 0> <file>
//   <process id> CreateProcessA <creation flags, hex> <show, or - without STARTF_USESHOWWINDOW> [<application>] <command line>
//   <process id> DeleteFileA <name>          (only names of a stream: a colon after the drive's)
// Right before a program or a script is started, the file it names (the
// file ShellExecuteExA is given, the script a cmd.exe line names) is opened
// for writing as another program would, and closed again:
//   <process id> WriteOpen <refused or granted> <file>
// A missing import is logged as "<process id> missing <function>".
// With WINAPPS_SHELL_FAILS_AFTER_START set in the environment, the call for a
// ".vbs" file is passed on and then reported as failed (a DDE failure), as a
// shell may report one after starting the file's program.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "import_swap.h"

namespace {

using ShellExecuteExAFn = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
using AllowSetForegroundWindowFn = BOOL(WINAPI*)(DWORD);
using CreateProcessAFn = BOOL(WINAPI*)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                       LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);
using DeleteFileAFn = BOOL(WINAPI*)(LPCSTR);

ShellExecuteExAFn gRealShellExecuteExA = nullptr;
AllowSetForegroundWindowFn gRealAllowSetForegroundWindow = nullptr;
CreateProcessAFn gRealCreateProcessA = nullptr;
DeleteFileAFn gRealDeleteFileA = nullptr;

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

void ProbeWriteOpen(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Log(std::string("WriteOpen ") + (file == INVALID_HANDLE_VALUE ? "refused " : "granted ") + path);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

bool FailsAfterStart(const char* file) {
    if (!file || GetEnvironmentVariableA("WINAPPS_SHELL_FAILS_AFTER_START", nullptr, 0) == 0) return false;
    const std::string name = file;
    return name.size() >= 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".vbs") == 0;
}

BOOL WINAPI RecordShellExecuteExA(SHELLEXECUTEINFOA* info) {
    if (info->lpFile) ProbeWriteOpen(info->lpFile);
    char mask[16];
    wsprintfA(mask, "0x%lx", info->fMask);
    Log(std::string("ShellExecuteExA ") + mask + (InSingleThreadedApartment() ? " 1 " : " 0 ") +
        (info->lpFile ? info->lpFile : ""));
    const BOOL carriedOut = gRealShellExecuteExA(info);
    if (carriedOut && FailsAfterStart(info->lpFile)) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_DDEFAIL);
        SetLastError(ERROR_DDE_FAIL);
        return FALSE;
    }
    return carriedOut;
}

BOOL WINAPI RecordAllowSetForegroundWindow(DWORD processId) {
    Log("AllowSetForegroundWindow " + std::to_string(static_cast<long>(processId)));
    return gRealAllowSetForegroundWindow(processId);
}

BOOL WINAPI RecordCreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                                 LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD flags,
                                 LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                                 LPPROCESS_INFORMATION information) {
    char numbers[32];
    if (startup->dwFlags & STARTF_USESHOWWINDOW) {
        wsprintfA(numbers, "0x%lx %u", flags, static_cast<unsigned>(startup->wShowWindow));
    } else {
        wsprintfA(numbers, "0x%lx -", flags);
    }
    const std::string line = commandLine ? commandLine : "";
    const size_t script = line.find(" /c \"\"");
    if (script != std::string::npos && line.size() >= script + 8 && line.compare(line.size() - 2, 2, "\"\"") == 0) {
        ProbeWriteOpen(line.substr(script + 6, line.size() - 2 - (script + 6)));
    }
    Log(std::string("CreateProcessA ") + numbers + " [" + (application ? application : "") + "] " + line);
    return gRealCreateProcessA(application, commandLine, processSecurity, threadSecurity, inheritHandles, flags,
                               environment, directory, startup, information);
}

BOOL WINAPI RecordDeleteFileA(LPCSTR name) {
    if (name && std::string(name).find(':', 2) != std::string::npos) Log(std::string("DeleteFileA ") + name);
    return gRealDeleteFileA(name);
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
        gRealCreateProcessA = reinterpret_cast<CreateProcessAFn>(testsupport::SwapImport(
            "kernel32.dll", "CreateProcessA", reinterpret_cast<void*>(RecordCreateProcessA)));
        if (!gRealCreateProcessA) Log("missing CreateProcessA");
        gRealDeleteFileA = reinterpret_cast<DeleteFileAFn>(
            testsupport::SwapImport("kernel32.dll", "DeleteFileA", reinterpret_cast<void*>(RecordDeleteFileA)));
        if (!gRealDeleteFileA) Log("missing DeleteFileA");
    }
} gInstallRecorders;

}  // namespace
