#include "process.h"

#include <windows.h>
#include <shellapi.h>

#include "process/command_line.h"
#include "process/dll_search.h"
#include "process/module_path.h"
#include "text/whole_text.h"

namespace {

ModulePath& Module() {
    static ModulePath module;
    return module;
}

}  // namespace

void StartUp() {
    RestrictDllSearch();
    // Read whole, however long: the last backslash of a cut path would be a
    // parent folder's. A path that cannot be read whole leaves both the run
    // directory and the executable name empty.
    AnsiText path = ReadWholeText([](char* buffer, unsigned long capacity) {
        return GetModuleFileNameA(nullptr, buffer, capacity);
    });
    Module() = path.empty() ? ModulePath() : SplitModulePath(path);
    // "C:" alone would select the drive's last current directory, not its root.
    AnsiText current = Module().runDirectory;
    if (current.size() == 2 && current[1] == ':') current += '\\';
    if (!current.empty()) SetCurrentDirectoryA(current.c_str());
}

AnsiText GetRunDirectory() { return Module().runDirectory; }

AnsiText GetExecutableName() { return Module().executableName; }

TextList GetArguments() {
    const char* line = GetCommandLineA();
    return CutArguments(line ? AnsiText(line) : AnsiText());
}

bool RunProgram(const AnsiText& commandLine, bool wait, ShowMode showMode) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(ShowModeToCommand(showMode));
    PROCESS_INFORMATION process = {};
    // CreateProcessA may write into the command line, so it gets a copy.
    AnsiText line = commandLine;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    if (wait) {
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        // Fails at once for console and batch processes, which have no input queue.
        WaitForInputIdle(process.hProcess, 1000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool ShellOpen(const AnsiText& target, const AnsiText* parameters, int show) {
    HINSTANCE result = ShellExecuteA(nullptr, "open", target.c_str(),
                                     parameters ? parameters->c_str() : nullptr, "",
                                     ShellShowToCommand(show));
    return reinterpret_cast<INT_PTR>(result) != ERROR_FILE_NOT_FOUND;
}

void SleepMs(int milliseconds) { Sleep(milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds)); }

void EndProgram() { ExitProcess(0); }
