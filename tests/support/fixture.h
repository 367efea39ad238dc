// Fixtures for the Wine tests: folders and files under C:\winapps-tests,
// child processes with bounded waits, and the clock the recorders use.
// Texts are raw code page 936 bytes, passed to the narrow (ANSI) calls.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Bytes = std::string;

// Every fixture lives below this folder inside drive C of the test prefix;
// wine-run puts the test programs and the staged files into kBinFolder.
constexpr char kTestsRoot[] = "C:\\winapps-tests";
constexpr char kBinFolder[] = "C:\\winapps-tests\\bin";

std::string JoinPath(const std::string& folder, const std::string& name);

// C:\winapps-tests\bin\<program>.
std::string BinPath(const std::string& program);

// Empties and creates C:\winapps-tests\<name> (`name` may hold backslashes
// for nested folders). Returns the full path without a trailing backslash,
// or the empty text on failure.
std::string MakeFreshFolder(const std::string& name);

// Removes a file or a whole folder below C:\winapps-tests, clearing
// attributes first and retrying for up to a minute. Anything outside that
// folder is refused (false).
bool RemoveTree(const std::string& path);

bool WriteBytes(const std::string& path, const Bytes& bytes);
bool ReadBytes(const std::string& path, Bytes* bytes);
bool Exists(const std::string& path);

// Copies C:\winapps-tests\bin\<program> into `folder`, named `newName` (the
// same name when empty). Returns the copy's full path, or empty on failure.
std::string CopyProgram(const std::string& program, const std::string& folder,
                        const std::string& newName = std::string());

// The bound of every wait for something that is bound to happen: generous,
// since it only ends a run that hangs; a wait that holds returns at once.
// Nothing in the suite may depend on how fast the machine is.
constexpr DWORD kHungMs = 120000;

// Milliseconds since 1970 from GetSystemTimeAsFileTime, the clock that
// record_start.exe writes (and that the host's `date` agrees with).
long long EpochMs();

// Polls `done` every `stepMs` until it holds or `timeoutMs` have passed.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 25);

struct StartOptions {
    std::string currentDirectory;  // empty: the caller's
    // Complete environment block ("A=1\0B=2\0\0"); empty: the caller's.
    std::string environment;
    bool captureOutput = false;    // stdout and stderr into Process::output
    bool useShowWindow = false;
    WORD showWindow = SW_SHOWNORMAL;
};

// A started child process. The destructor closes the handles; it does not
// end the process.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // CreateProcessA with `commandLine` and no application name.
    bool Start(const std::string& commandLine, const StartOptions& options = StartOptions());
    // True when the process ended within `timeoutMs`; collects captured output.
    bool Wait(DWORD timeoutMs);
    bool Running() const;
    void Kill();

    DWORD id() const { return info_.dwProcessId; }
    DWORD exitCode() const;
    const Bytes& output() const { return output_; }

private:
    void DrainOutput();

    PROCESS_INFORMATION info_ = {};
    HANDLE outputRead_ = nullptr;
    Bytes output_;
};

struct RunResult {
    bool started = false;
    bool ended = false;  // within the timeout; otherwise the process was killed
    DWORD exitCode = 0;
    Bytes output;        // when captured
};

// This process's environment block with each of `values` (name, value) set,
// for StartOptions::environment (Wine hands a child exactly that block).
std::string EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& values);

// The same with TEMP and TMP both set to `folder`.
std::string EnvironmentWithTemp(const std::string& folder);

// Starts `commandLine` and waits at most `timeoutMs` for it.
RunResult RunAndWait(const std::string& commandLine, DWORD timeoutMs,
                     const StartOptions& options = StartOptions());

// Ids of the running processes whose executable file name is `exeName`
// (compared without case), from a toolhelp snapshot.
std::vector<DWORD> FindProcesses(const std::string& exeName);
bool KillProcess(DWORD processId);

// `bytes` cut at each `lineEnd`; no empty last line for a final line end.
std::vector<std::string> SplitLines(const Bytes& bytes, const std::string& lineEnd);

// The bytes of `text` as lowercase hex, two digits per byte.
std::string ToHex(const Bytes& text);

}  // namespace testsupport
