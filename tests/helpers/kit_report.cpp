// kit_report.exe: what run-tests.cmd, the Windows test kit's runner, cannot
// do safely in plain cmd (read XML, list a folder, handle any path a user
// can name); the decisions are kit_rules'. Paths arrive as arguments in the
// ANSI code page; the summary is written in UTF-8 with its byte order mark.
// Each check's exit code is 0 or 1 (or a code of its own, said below):
// run-tests.cmd reads any other code as kit_report not having run.
//   kit_report acp
//     Says the ANSI code page; exit code 0 only when it is 936.
//   kit_report console
//     Exit code 0 when the runner's console is its own (double-clicked: the
//     window closes as the runner ends), so that it waits for a key first.
//   kit_report elevation <uninstaller.exe>
//     Says whether the console is elevated and User Account Control on, and
//     whether the uninstaller, started held and ended at once, starts here;
//     exit code 1 when it is refused for want of an elevated console.
//   kit_report inside <path> <folder>
//     Exit code 1 when <path> is <folder> or lies inside it (long forms).
//   kit_report sandbox <kit folder>
//     Exit code 0 when this is Windows Sandbox by all its signs (the
//     USERNAME variable, the token's user, the kit's mapped folder), 1 when
//     by none, 3 when they disagree (said on the output).
//   kit_report results <results folder> <tests.txt>
//     Makes the folder, checks that it can be written, deletes the kit's own
//     files of an earlier run there by name and marks it as the kit's; exit
//     code 2, with the reason and nothing deleted, when the folder cannot be
//     made or written, or holds other files and no mark of the kit.
//   kit_report copy <from folder> <to folder>
//     Copies every file of one folder into the other (made when missing) and
//     takes the zone of the web (the Zone.Identifier stream) off each copy:
//     the shell would stop at a security warning that nobody answers. A copy
//     that fails names its error (an antivirus's 225 and 226 among them).
//   kit_report suite <minutes> <kit folder> <results folder> [/filter:F] [/only:P]...
//     First starts each selected program once with --gtest_list_tests and
//     prints what each will do: one that cannot start (blocked, a DLL
//     missing, error 740) fails and is not run, the rest go on. Then runs
//     each selected program of <kit folder>\tests.txt from this
//     program's folder, with its output in <results>\<program>.log and its
//     JUnit report in <program>.xml, prints "PASS ...", "FAIL ..." or
//     "NONE ..." for each, writes counts.txt and summary.txt, and closes
//     with "N passed, N failed, N skipped"; exit code 0 only when nothing
//     failed. A program still running after <minutes> is ended, with every
//     process it started, and counts as failed. Quick Edit is off in the
//     console meanwhile (a click would hold every write, and so the run),
//     and its mode is put back at the end. <results>\setup.txt, the
//     runner's lines before the tests, goes at the top of the summary.
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit_rules.h"
#include "scoped_handle.h"

namespace {

constexpr UINT kChineseCodePage = 936;
// The exit code of a program that was ended for running too long.
constexpr DWORD kTimedOut = 1;
constexpr DWORD kMillisecondsPerMinute = 60 * 1000;
// kit_report's own exit codes besides 0 and 1.
constexpr int kRefused = 2;
constexpr int kSignsDisagree = 3;
constexpr char kZoneStream[] = ":Zone.Identifier";
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kSystemPolicyKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr char kSetupLines[] = "setup.txt";
// NtQueryInformationProcess's class for a process's command line (Windows
// 8.1 on); where it is missing the console counts as shared.
constexpr ULONG kProcessCommandLineInformation = 60;
constexpr LONG kStatusSuccess = 0;
static_assert(kit::kQuickEditMode == ENABLE_QUICK_EDIT_MODE && kit::kExtendedFlags == ENABLE_EXTENDED_FLAGS,
              "the kit's rules name the console's own flags");
static_assert(kit::kMachineX86 == IMAGE_FILE_MACHINE_I386 && kit::kMachineX64 == IMAGE_FILE_MACHINE_AMD64,
              "the kit's rules name the system's machine values");

using Handle = testsupport::ScopedHandle;

bool ReadAll(const std::string& path, std::string* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
    std::fclose(file);
    return true;
}

bool Write(const std::string& path, const std::string& text, const char* mode) {
    FILE* file = std::fopen(path.c_str(), mode);
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}
bool Append(const std::string& path, const std::string& text) { return Write(path, text, "ab"); }

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Where the last path separator is, stepping over double-byte characters,
// whose second byte may be 0x5C; npos when there is none.
size_t LastSeparator(const std::string& path) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
            ++i;
        } else if (path[i] == '\\') {
            last = i;
        }
    }
    return last;
}

std::string Join(const std::string& folder, const std::string& name) {
    return !folder.empty() && LastSeparator(folder) == folder.size() - 1 ? folder + name : folder + "\\" + name;
}

std::string Converted(const std::string& text, UINT from, UINT to) {
    if (text.empty()) return text;
    int n = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return text;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    int m = WideCharToMultiByte(to, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    if (m <= 0) return text;
    std::string out(static_cast<size_t>(m), '\0');
    WideCharToMultiByte(to, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
    return out;
}
// Paths and names come in the ANSI code page.
std::string Utf8FromAnsi(const std::string& text) { return Converted(text, CP_ACP, CP_UTF8); }
// A report's texts are gtest's bytes: UTF-8, or the test's own ANSI text.
std::string Utf8FromReport(const std::string& text) { return kit::IsUtf8(text) ? text : Utf8FromAnsi(text); }

std::string Variable(const char* name) {
    char value[1024] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// The long form of a path (run-tests.cmd may hand over the short one).
std::string LongPath(const std::string& path) {
    char buffer[MAX_PATH * 4] = {};
    DWORD n = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : path;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes the folder and the folders above it that are missing.
bool MakeFolder(const std::string& path) {
    if (IsFolder(path)) return true;
    size_t cut = LastSeparator(path);
    if (cut != std::string::npos && cut > 2 && !MakeFolder(path.substr(0, cut))) return false;
    return CreateDirectoryA(path.c_str(), nullptr) || IsFolder(path);
}

std::vector<kit::FolderEntry> Entries(const std::string& folder) {
    std::vector<kit::FolderEntry> entries;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Join(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        entries.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return entries;
}

// ---- acp, sandbox ---------------------------------------------------------------

std::string TokenUserName() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::string();
    Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), ::TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    if (!GetTokenInformation(token.get(), ::TokenUser, buffer.data(), size, &size)) return std::string();
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    char name[256] = {}, domain[256] = {};
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) return std::string();
    return name;
}

int Sandbox(const std::string& kitFolder) {
    const kit::SandboxVerdict verdict = kit::JudgeSandbox(Variable("USERNAME"), TokenUserName(), LongPath(kitFolder));
    if (verdict.machine == kit::Machine::kSandbox) return 0;
    if (verdict.machine == kit::Machine::kNotSandbox) return 1;
    Say("  This looks like Windows Sandbox only in part: " + verdict.reason + ".");
    return kSignsDisagree;
}

// ---- console, elevation, inside --------------------------------------------------

// The process that started this one, from the system's process list.
DWORD ParentProcessId() {
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
    }
    return 0;
}

// The command line of another process, in the ANSI code page; empty where
// it cannot be read.
std::string CommandLineOf(DWORD processId) {
    using QueryFn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto query = ntdll ? reinterpret_cast<QueryFn>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationProcess")))
                       : nullptr;
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!query || !process.valid()) return std::string();
    ULONG size = 0;
    query(process.get(), kProcessCommandLineInformation, nullptr, 0, &size);
    if (size < sizeof(UNICODE_STRING)) return std::string();
    std::vector<BYTE> buffer(size);
    if (query(process.get(), kProcessCommandLineInformation, buffer.data(), size, &size) != kStatusSuccess) {
        return std::string();
    }
    const auto* line = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    const int length = static_cast<int>(line->Length / sizeof(wchar_t));
    if (length <= 0 || !line->Buffer) return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, line->Buffer, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, line->Buffer, length, &text[0], n, nullptr, nullptr);
    return text;
}

int Console() {
    DWORD processes[4] = {};
    const DWORD attached = GetConsoleProcessList(processes, 4);
    DWORD mode = 0;
    const bool inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
    return kit::ConsoleIsTheRunnersOwn(CommandLineOf(ParentProcessId()), attached, inputIsConsole) ? 0 : 1;
}

// User Account Control is on unless the policy's EnableLUA is 0.
bool UserAccountControlOn() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSystemPolicyKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS) {
        return true;
    }
    DWORD value = 1, size = sizeof value, type = 0;
    const bool read = RegQueryValueExA(key, "EnableLUA", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                       &size) == ERROR_SUCCESS && type == REG_DWORD;
    RegCloseKey(key);
    return !read || value != 0;
}

bool RunsElevated() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    Handle token(raw);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return GetTokenInformation(token.get(), ::TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

// Starts the program held and ends it before it runs a single instruction:
// 0 when it could start, otherwise the system's error (740 where
// installer detection wants an administrator for it).
DWORD StartHeldAndEnd(const std::string& program) {
    std::string commandLine = kit::QuotedArgument(program);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &started)) {
        return GetLastError();
    }
    TerminateProcess(started.hProcess, 0);
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
}

kit::ElevationVerdict Elevation(const std::string& uninstaller) {
    return kit::JudgeElevation(RunsElevated(), UserAccountControlOn(), StartHeldAndEnd(uninstaller));
}

int Inside(const std::string& path, const std::string& folder) {
    return kit::LiesInside(LongPath(path), LongPath(folder)) ? 1 : 0;
}

// ---- results ------------------------------------------------------------------

int Refuse(const std::string& folder, const std::string& what) {
    Say("run-tests: the results folder \"" + folder + "\" " + what + "; nothing was changed.");
    Say("  Give an empty or new writable folder with /results:<folder> (the kit's own folder may be read-only).");
    return kRefused;
}

int Results(const std::string& folder, const std::string& testsPath) {
    std::string tests;
    if (!ReadAll(testsPath, &tests)) {
        Say("run-tests: cannot read " + testsPath + "; nothing was changed.");
        return kRefused;
    }
    if (!MakeFolder(folder)) return Refuse(folder, "cannot be made");
    // Listed before the write check writes its file: on a mapped folder a
    // host's antivirus can keep that name listed a while after its deletion.
    const std::vector<kit::FolderEntry> entries = Entries(folder);
    const std::string probe = Join(folder, "write-check.tmp");
    if (!Write(probe, "probe\r\n", "wb")) return Refuse(folder, "cannot be written");
    DeleteFileA(probe.c_str());
    const kit::ResultsPlan plan = kit::PlanResultsFolder(entries, kit::ListedPrograms(tests));
    if (plan.refused) return Refuse(folder, "is not the kit's: " + plan.reason);
    for (const std::string& name : plan.toDelete) {
        if (!DeleteFileA(Join(folder, name).c_str())) Say("  could not delete the earlier " + name + " there");
    }
    if (!Write(Join(folder, kit::kResultsMark),
               "The Windows test kit writes its results here; run-tests.cmd deletes only its own files here.\r\n",
               "wb")) {
        return Refuse(folder, "cannot be written");
    }
    return 0;
}

// ---- copy ---------------------------------------------------------------------

int Copy(const std::string& from, const std::string& to) {
    if (!MakeFolder(to)) {
        Say("run-tests: could not make " + to);
        return 1;
    }
    long copied = 0, zoned = 0, failed = 0;
    for (const kit::FolderEntry& entry : Entries(from)) {
        if (entry.folder) continue;
        const std::string target = Join(to, entry.name);
        if (!CopyFileA(Join(from, entry.name).c_str(), target.c_str(), FALSE)) {
            Say("  could not copy " + entry.name + " (" + kit::StartErrorText(GetLastError()) + ")");
            ++failed;
            continue;
        }
        ++copied;
        // The copy carries the zone along; a volume without streams has none.
        if (DeleteFileA((target + kZoneStream).c_str())) {
            ++zoned;
        } else {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME) {
                Say("  could not take the zone of the web off " + entry.name + " (error " + std::to_string(error) +
                    "): the shell may stop at a security warning");
            }
        }
    }
    Say("  " + to + ": the kit's programs, " + std::to_string(copied) +
        " files, copied there to run (the kit may be read-only)");
    Say("  the zone of the web (a downloaded zip's mark) taken off " + std::to_string(zoned) +
        (zoned == 1 ? " copy" : " copies") + ", so that the shell starts them without a security warning");
    return failed == 0 && copied > 0 ? 0 : 1;
}

// ---- suite --------------------------------------------------------------------

// Runs a program with its output in `log`; its exit code, or 1 with the
// system's error in `startError` when it could not be started.
int Run(long minutes, const std::string& log, const std::vector<std::string>& arguments, DWORD* startError) {
    *startError = 0;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    Handle output(CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    Handle input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.valid()) {
        Say("kit_report: cannot write " + log);
        return 1;
    }
    std::string commandLine;
    for (size_t i = 0; i < arguments.size(); ++i) commandLine += (i ? " " : "") + kit::QuotedArgument(arguments[i]);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.valid() ? input.get() : nullptr;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION started = {};
    // Started held, so that it is in the job before it can start anything.
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &started)) {
        *startError = GetLastError();
        // Where the start itself failed, the reason is all the log can say.
        const std::string note = "kit_report: cannot start " + arguments[0] + " (" +
                                 kit::StartErrorText(*startError) + ")\r\n";
        DWORD written = 0;
        WriteFile(output.get(), note.data(), static_cast<DWORD>(note.size()), &written, nullptr);
        return 1;
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    Handle job(CreateJobObjectA(nullptr, nullptr));
    const bool inJob = job.valid() && AssignProcessToJobObject(job.get(), process.get());
    ResumeThread(thread.get());
    const DWORD bound = minutes > 0 ? static_cast<DWORD>(minutes) * kMillisecondsPerMinute : INFINITE;
    if (WaitForSingleObject(process.get(), bound) == WAIT_TIMEOUT) {
        if (inJob) {
            TerminateJobObject(job.get(), kTimedOut);
        } else {
            TerminateProcess(process.get(), kTimedOut);
        }
        WaitForSingleObject(process.get(), INFINITE);
        const std::string after = std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
        const std::string note =
            "\r\nkit_report: still running after " + after + ": ended, with the processes it started\r\n";
        DWORD written = 0;
        WriteFile(output.get(), note.data(), static_cast<DWORD>(note.size()), &written, nullptr);
        Say(arguments[0] + " was still running after " + after + " and was ended");
        return static_cast<int>(kTimedOut);
    }
    DWORD exitCode = kTimedOut;
    GetExitCodeProcess(process.get(), &exitCode);
    return static_cast<int>(exitCode);
}

std::string RegistryText(HKEY key, const char* name) {
    char value[256] = {};
    DWORD size = sizeof value - 1, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::string();
    }
    return value;
}

// The machine's processor: IsWow64Process2 (Windows 10 1709 on, so looked
// up) tells ARM64 from x64; before it, a 32-bit process under WOW64 is on
// x64.
std::string Processor() {
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto isWow64Process2 = kernel ? reinterpret_cast<IsWow64Process2Fn>(
                                        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process2")))
                                  : nullptr;
    USHORT process = 0, native = 0;
    if (isWow64Process2 && isWow64Process2(GetCurrentProcess(), &process, &native)) {
        return kit::ProcessorName(native);
    }
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    return wow64 ? "x64" : "x86";
}

// "Windows 10 Pro 22H2, build 19045.3803, x64" from the registry, which,
// unlike the version calls, tells the truth to a program without a manifest.
std::string WindowsVersion() {
    HKEY key;
    std::string line = "Windows version unknown";
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVersionKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        std::string release = RegistryText(key, "DisplayVersion");
        if (release.empty()) release = RegistryText(key, "ReleaseId");
        DWORD ubr = 0, size = sizeof ubr;
        const bool hasUbr = RegQueryValueExA(key, "UBR", nullptr, nullptr, reinterpret_cast<BYTE*>(&ubr), &size) ==
                            ERROR_SUCCESS;
        line = RegistryText(key, "ProductName") + (release.empty() ? "" : " " + release) + ", build " +
               RegistryText(key, "CurrentBuildNumber") + (hasUbr ? "." + std::to_string(ubr) : "");
        RegCloseKey(key);
    }
    return line + ", " + Processor();
}

std::string OwnFolder() {
    char path[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string own(path, n);
    size_t cut = LastSeparator(own);
    return cut == std::string::npos ? std::string(".") : own.substr(0, cut);
}

// The console's input mode while the tests run, put back at the end and on
// Ctrl+C or the window's closing.
HANDLE gConsoleInput = INVALID_HANDLE_VALUE;
DWORD gConsoleMode = 0;
bool gModeSaved = false;

void PutConsoleModeBack() {
    if (gModeSaved) SetConsoleMode(gConsoleInput, gConsoleMode);
}

BOOL WINAPI OnConsoleEvent(DWORD) {
    PutConsoleModeBack();
    return FALSE;  // the default handling ends the run as before
}

void TurnQuickEditOff() {
    gConsoleInput = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (gConsoleInput == INVALID_HANDLE_VALUE || !GetConsoleMode(gConsoleInput, &gConsoleMode)) return;
    if ((gConsoleMode & ENABLE_QUICK_EDIT_MODE) == 0) return;
    gModeSaved = SetConsoleMode(gConsoleInput, kit::WithoutQuickEdit(gConsoleMode)) != FALSE;
    if (!gModeSaved) return;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    Say("Quick Edit is off in this console while the tests run (a click into it would hold the run); it is put "
        "back at the end.");
}

// Starts each program once to list its cases: a block, a missing DLL or
// error 740 shows at once, not after an hour of the others.
std::vector<kit::ProgramPlan> PlanPrograms(long minutes, const std::string& bin, const std::string& results,
                                          const std::vector<std::string>& programs, const std::string& filter) {
    std::vector<kit::ProgramPlan> plans;
    Say("The programs, each started once to list its cases:");
    for (const std::string& name : programs) {
        const std::string log = Join(results, name + ".log");
        std::vector<std::string> arguments = {Join(bin, name + ".exe"), "--gtest_list_tests"};
        if (!filter.empty()) arguments.push_back("--gtest_filter=" + filter);
        DWORD startError = 0;
        const int exitCode = Run(minutes, log, arguments, &startError);
        std::string listing;
        ReadAll(log, &listing);
        plans.push_back(kit::PlanProgram(name, startError, startError ? 0 : exitCode, kit::CountListedCases(listing),
                                         !filter.empty()));
        Say(plans.back().line);
    }
    Say("");
    return plans;
}

int Suite(long minutes, const std::string& kitFolder, const std::string& results,
          const std::vector<std::string>& options) {
    std::string filter;
    std::vector<std::string> only;
    for (const std::string& option : options) {
        if (option.rfind("/filter:", 0) == 0) filter = option.substr(8);
        if (option.rfind("/only:", 0) == 0) only.push_back(option.substr(6));
    }
    std::string tests;
    ReadAll(Join(kitFolder, "tests.txt"), &tests);
    const kit::Selection selection = kit::SelectPrograms(kit::ListedPrograms(tests), only);
    const std::string summary = Join(results, "summary.txt");
    const std::string countsPath = Join(results, "counts.txt");
    std::string header = std::string(kUtf8Mark) + "Windows test kit: " + Utf8FromAnsi(LongPath(kitFolder)) + "\r\n" +
                         WindowsVersion() + "\r\n" + "user " + Utf8FromAnsi(Variable("USERNAME")) + ", code page " +
                         std::to_string(GetACP()) + ", results in " + Utf8FromAnsi(LongPath(results)) + "\r\n" +
                         "the console is " + (RunsElevated() ? "elevated" : "not elevated") +
                         ", User Account Control " + (UserAccountControlOn() ? "on" : "off") + "\r\n";
    if (!filter.empty()) header += "gtest filter: " + Utf8FromAnsi(filter) + "\r\n";
    if (!only.empty()) {
        header += "programs:";
        for (const std::string& name : only) header += " " + Utf8FromAnsi(name);
        header += "\r\n";
    }
    // The runner's own lines before the tests: its checks and set-up.
    std::string setup;
    if (ReadAll(Join(results, kSetupLines), &setup) && !setup.empty()) header += "\r\n" + Utf8FromReport(setup);
    bool written = Write(summary, header + "\r\n", "wb");
    for (const std::string& name : selection.unknown) {
        const std::string line = "FAIL " + name + " (no such program in tests.txt)";
        Say(line);
        written = Append(summary, Utf8FromAnsi(line) + "\r\n") && written;
    }
    const std::string bin = OwnFolder();
    TurnQuickEditOff();
    const std::vector<kit::ProgramPlan> plans = PlanPrograms(minutes, bin, results, selection.programs, filter);
    std::string planned = "The programs, each started once to list its cases:\r\n";
    for (const kit::ProgramPlan& plan : plans) planned += Utf8FromAnsi(plan.line) + "\r\n";
    written = Append(summary, planned + "\r\n") && written;
    for (size_t i = 0; i < selection.programs.size(); ++i) {
        const std::string& name = selection.programs[i];
        if (!plans[i].run) {
            const kit::ProgramVerdict verdict = kit::NotRunVerdict(name, plans[i]);
            Say(verdict.line);
            const bool ok = Append(summary, Utf8FromAnsi(verdict.line + "\r\n" + verdict.details)) &&
                            Append(countsPath, kit::CountsLine(name, verdict.counts));
            written = ok && written;
            continue;
        }
        const std::string report = Join(results, name + ".xml");
        std::vector<std::string> arguments = {Join(bin, name + ".exe"), "--gtest_output=xml:" + report};
        if (!filter.empty()) arguments.push_back("--gtest_filter=" + filter);
        DeleteFileA(report.c_str());
        DWORD startError = 0;
        const int exitCode = Run(minutes, Join(results, name + ".log"), arguments, &startError);
        std::string xml;
        const bool read = ReadAll(report, &xml);
        const kit::ProgramVerdict verdict = kit::JudgeProgram(name, read, xml, exitCode, !filter.empty());
        Say(verdict.line);
        // Its counts go last: a line there means the summary has its part.
        const bool ok = Append(summary, verdict.line + "\r\n" + Utf8FromReport(verdict.details)) &&
                        Append(countsPath, kit::CountsLine(name, verdict.counts));
        if (!ok) Say("kit_report: cannot write into " + results);
        written = ok && written;
    }
    std::string countsText, lines;
    ReadAll(countsPath, &countsText);
    kit::Counts total = kit::TotalOfCounts(countsText, selection.programs, &lines);
    total.failed += static_cast<long>(selection.unknown.size());
    if (!written && total.failed == 0) {
        ++total.failed;
        lines += "  failed:  the summary could not be written\r\n";
    }
    const std::string closing = kit::CountText(total);
    if (!lines.empty()) std::printf("%s", Converted(lines, CP_UTF8, CP_ACP).c_str());
    Append(summary, lines + "\r\n" + closing + "\r\n");
    Say(closing);
    PutConsoleModeBack();
    return total.failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "acp" && argc == 2) {
        Say("  the code page for non-Unicode programs is " + std::to_string(GetACP()));
        return GetACP() == kChineseCodePage ? 0 : 1;
    }
    if (mode == "sandbox" && argc == 3) return Sandbox(argv[2]);
    if (mode == "console" && argc == 2) return Console();
    if (mode == "elevation" && argc == 3) {
        const kit::ElevationVerdict verdict = Elevation(argv[2]);
        Say(verdict.lines);
        return verdict.needsElevation ? 1 : 0;
    }
    if (mode == "inside" && argc == 4) return Inside(argv[2], argv[3]);
    if (mode == "results" && argc == 4) return Results(argv[2], argv[3]);
    if (mode == "copy" && argc == 4) return Copy(argv[2], argv[3]);
    if (mode == "suite" && argc >= 5) {
        return Suite(std::atol(argv[2]), argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
    }
    std::fprintf(stderr,
                 "usage: kit_report acp\n"
                 "       kit_report console\n"
                 "       kit_report elevation <uninstaller.exe>\n"
                 "       kit_report inside <path> <folder>\n"
                 "       kit_report sandbox <kit folder>\n"
                 "       kit_report results <results folder> <tests.txt>\n"
                 "       kit_report copy <from folder> <to folder>\n"
                 "       kit_report suite <minutes> <kit folder> <results folder> [/filter:F] [/only:P]...\n");
    return kRefused;
}
