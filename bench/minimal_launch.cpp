// The launcher's system calls and nothing else, as the baseline of its figures:
// start "start.bat" beside the exe, sleep 3 s, open the page, exit.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH + 16] = "\"";
    DWORD n = GetModuleFileNameA(nullptr, path + 1, MAX_PATH);
    char* slash = std::strrchr(path, '\\');
    if (n == 0 || !slash) ExitProcess(1);
    std::strcpy(slash + 1, "start.bat\"");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, path, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForInputIdle(process.hProcess, 1000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    Sleep(3000);
    ShellExecuteA(nullptr, "open", "http://127.0.0.1:8088/win11.html", "", "", SW_SHOWNORMAL);
    ExitProcess(0);
}
