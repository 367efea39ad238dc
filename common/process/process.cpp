#include "process.h"

#include <windows.h>
#include <shellapi.h>

#include "process/apartment_scope.h"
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

namespace {

// How long a started program that is not waited for is given to become idle.
constexpr DWORD kIdleWaitMs = 1000;

// Starts `commandLine` (no inherited handles), `application` naming the
// program when given, and waits as RunProgram and RunBatchScript say.
bool StartProcess(const char* application, const AnsiText& commandLine, DWORD creationFlags,
                  ShowMode showMode, bool wait) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(ShowModeToCommand(showMode));
    PROCESS_INFORMATION process = {};
    // CreateProcessA may write into the command line, so it gets a copy.
    AnsiText line = commandLine;
    if (!CreateProcessA(application, &line[0], nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    if (wait) {
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        // Fails at once for console and batch processes, which have no input queue.
        WaitForInputIdle(process.hProcess, kIdleWaitMs);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

constexpr DWORD kNoCreationFlags = 0;

}  // namespace

bool RunProgram(const AnsiText& commandLine, bool wait, ShowMode showMode) {
    return StartProcess(nullptr, commandLine, kNoCreationFlags, showMode, wait);
}

AnsiText GetSystemFolder() {
    return ReadWholeText([](char* buffer, unsigned long capacity) { return GetSystemDirectoryA(buffer, capacity); });
}

bool RunBatchScript(const AnsiText& scriptPath, bool wait) {
    // The system folder's own interpreter, named as the program: neither a
    // "cmd.exe" found along the search path nor the user's choice of program
    // for ".bat" files runs the script.
    const AnsiText interpreter = GetSystemFolder();
    if (interpreter.empty()) return false;
    const AnsiText application = interpreter + "\\cmd.exe";
    // No console at all: a terminal that is the system's default may show one
    // that the hidden show asked it to hide.
    return StartProcess(application.c_str(), ScriptInterpreterCommandLine(application, scriptPath),
                        CREATE_NO_WINDOW, kShowHidden, wait);
}

namespace {

struct ShellOutcome {
    bool carriedOut;  // the call's own result
    bool fileNotFound;
    bool nothingStarted;  // failed before any program was started
};

// Failures that the shell reports before it starts anything: the file or its
// folder is not there, or no program is registered for the file's type.
bool FailedBeforeAnyStart(DWORD error, INT_PTR shellError) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_ASSOCIATION ||
           shellError == SE_ERR_FNF || shellError == SE_ERR_PNF || shellError == SE_ERR_NOASSOC ||
           shellError == SE_ERR_ASSOCINCOMPLETE;
}

ShellOutcome ShellExecuteOpen(const AnsiText& target, const AnsiText* parameters, int show,
                              const AnsiText& workingFolder) {
    // The handler of a file type may be a COM object.
    ApartmentScope apartment;
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // Both programs end right after this call: the shell must finish handing
    // the work over before it returns, not pass it to a handler that would be
    // lost with the process. No error box of the system's own either.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = target.c_str();
    info.lpParameters = parameters ? parameters->c_str() : nullptr;
    // An empty folder makes the shell use the current directory.
    info.lpDirectory = workingFolder.c_str();
    info.nShow = ShellShowToCommand(show);
    ShellOutcome outcome = {};
    outcome.carriedOut = ShellExecuteExA(&info) != FALSE;
    if (outcome.carriedOut) return outcome;
    // Read before the apartment is left, which may set the thread's error.
    const DWORD error = GetLastError();
    const INT_PTR shellError = reinterpret_cast<INT_PTR>(info.hInstApp);
    outcome.fileNotFound = error == ERROR_FILE_NOT_FOUND || shellError == SE_ERR_FNF;
    outcome.nothingStarted = FailedBeforeAnyStart(error, shellError);
    return outcome;
}

}  // namespace

bool ShellOpen(const AnsiText& target, const AnsiText* parameters, int show) {
    return ShellOpenIn(target, parameters, show, AnsiText());
}

bool ShellOpenIn(const AnsiText& target, const AnsiText* parameters, int show, const AnsiText& workingFolder) {
    return !ShellExecuteOpen(target, parameters, show, workingFolder).fileNotFound;
}

ShellStart ShellOpenChecked(const AnsiText& target, const AnsiText* parameters, int show) {
    const ShellOutcome outcome = ShellExecuteOpen(target, parameters, show, AnsiText());
    if (outcome.carriedOut) return ShellStart::kCarriedOut;
    return outcome.nothingStarted ? ShellStart::kNothingStarted : ShellStart::kFailed;
}

void SleepMs(int milliseconds) { Sleep(milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds)); }

// Both programs end with success whatever happened: nothing reads the code.
constexpr UINT kExitCode = 0;

void EndProgram() { ExitProcess(kExitCode); }
