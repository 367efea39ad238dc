// report_process.exe [arguments...]: runs the programs' start-up, then
// reports what the shared layer sees, one "key=value" line each:
//   run, exe, cwd, temp, tempcopy, show (STARTUPINFO dwFlags and
//   wShowWindow), args (count), then one "arg" line per argument.
// Values are raw bytes. The report goes to the file named by the
// environment variable WINAPPS_REPORT when set (RunProgram hands no
// handles to its child), else to stdout.
#include <windows.h>

#include <cstdio>
#include <string>

#include "files/files.h"
#include "process/process.h"

int main() {
    StartUp();
    std::string report;
    auto line = [&report](const char* key, const std::string& value) {
        report += key;
        report += '=';
        report += value;
        report += '\n';
    };
    line("run", GetRunDirectory());
    line("exe", GetExecutableName());
    char current[MAX_PATH + 1] = {};
    DWORD n = GetCurrentDirectoryA(sizeof current, current);
    line("cwd", std::string(current, n < sizeof current ? n : 0));
    line("temp", GetTempDirectory());
    line("tempcopy", GetTempDirectoryForCopy());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    char show[32];
    std::snprintf(show, sizeof show, "%lx %u", static_cast<unsigned long>(startup.dwFlags),
                  static_cast<unsigned>(startup.wShowWindow));
    line("show", show);
    TextList arguments = GetArguments();
    line("args", std::to_string(arguments.size()));
    for (const AnsiText& argument : arguments) line("arg", argument);

    // Read wide and converted here: Wine 8's GetEnvironmentVariableA counts
    // characters, not bytes, and cuts a value holding Chinese text short.
    wchar_t wide[MAX_PATH + 1] = {};
    DWORD named = GetEnvironmentVariableW(L"WINAPPS_REPORT", wide, MAX_PATH + 1);
    char target[2 * MAX_PATH + 2] = {};
    if (named > MAX_PATH ||
        (named > 0 && !WideCharToMultiByte(CP_ACP, 0, wide, -1, target, sizeof target, nullptr, nullptr))) {
        return 1;
    }
    HANDLE out = named > 0
                     ? CreateFileA(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr)
                     : GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(out, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    if (named > 0) CloseHandle(out);
    return ok ? 0 : 1;
}
