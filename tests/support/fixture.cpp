#include "fixture.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace testsupport {

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// A removal may only ever reach below C:\winapps-tests\, whatever a test
// computed: the prefix's drive C is the only drive, but a bad path must
// still not empty the prefix itself.
bool IsBelowTestsRoot(const std::string& path) {
    const std::string root = std::string(kTestsRoot) + "\\";
    if (!StartsWithNoCase(path, root) || path.size() == root.size()) return false;
    if (path.find("..") != std::string::npos) return false;
    if (path.find_first_of("*?/") != std::string::npos) return false;
    return true;
}

bool RemoveTreeBelowRoot(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileA(path.c_str()) != FALSE;
    // A link is removed as itself, never followed.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name == "." || name == "..") continue;
                RemoveTreeBelowRoot(JoinPath(path, name));
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
    }
    return RemoveDirectoryA(path.c_str()) != FALSE;
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder + "\\" + name;
}

std::string BinPath(const std::string& program) { return JoinPath(kBinFolder, program); }

std::string MakeFreshFolder(const std::string& name) {
    std::string path = JoinPath(kTestsRoot, name);
    if (!IsBelowTestsRoot(path)) return std::string();
    if (!RemoveTree(path)) return std::string();
    // Creates each missing level in turn, splitting only at real
    // backslashes: the second byte of a character like 0x81 0x5C is none.
    for (size_t at = std::string(kTestsRoot).size() + 1; at <= path.size();) {
        if (at == path.size() || path[at] == '\\') {
            CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
            ++at;
        } else {
            at = std::min(at + (static_cast<unsigned char>(path[at]) >= 0x81 ? 2 : 1), path.size());
        }
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::string();
    }
    return path;
}

bool RemoveTree(const std::string& path) {
    if (!IsBelowTestsRoot(path)) return false;
    // A child that has just ended may still hold its current directory or
    // its image for a moment under Wine.
    return WaitUntil([&] { return RemoveTreeBelowRoot(path); }, 60000, 50);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = bytes.empty() ||
              (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size());
    CloseHandle(file);
    return ok;
}

bool ReadBytes(const std::string& path, Bytes* bytes) {
    bytes->clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD read = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr) != FALSE) && read > 0) {
        bytes->append(buffer, read);
    }
    CloseHandle(file);
    return ok;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string CopyProgram(const std::string& program, const std::string& folder,
                        const std::string& newName) {
    std::string target = JoinPath(folder, newName.empty() ? program : newName);
    if (!CopyFileA(BinPath(program).c_str(), target.c_str(), FALSE)) return std::string();
    return target;
}

long long EpochMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // 100 ns ticks since 1601 to ms since 1970.
    return static_cast<long long>((ticks.QuadPart - 116444736000000000ULL) / 10000ULL);
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(stepMs);
    }
}

Process::~Process() {
    if (info_.hThread) CloseHandle(info_.hThread);
    if (info_.hProcess) CloseHandle(info_.hProcess);
    if (outputRead_) CloseHandle(outputRead_);
}

bool Process::Start(const std::string& commandLine, const StartOptions& options) {
    if (info_.hProcess) return false;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (options.useShowWindow) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = options.showWindow;
    }
    HANDLE outputWrite = nullptr;
    if (options.captureOutput) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&outputRead_, &outputWrite, &inherit, 0)) return false;
        SetHandleInformation(outputRead_, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = outputWrite;
        startup.hStdError = outputWrite;
    }
    std::string line = commandLine;
    BOOL created = CreateProcessA(
        nullptr, &line[0], nullptr, nullptr, options.captureOutput, 0,
        options.environment.empty() ? nullptr : const_cast<char*>(options.environment.data()),
        options.currentDirectory.empty() ? nullptr : options.currentDirectory.c_str(), &startup,
        &info_);
    if (outputWrite) CloseHandle(outputWrite);
    if (!created) {
        info_ = PROCESS_INFORMATION{};
        return false;
    }
    return true;
}

void Process::DrainOutput() {
    if (!outputRead_) return;
    DWORD available = 0;
    while (PeekNamedPipe(outputRead_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[4096];
        DWORD read = 0;
        if (!ReadFile(outputRead_, buffer, sizeof buffer, &read, nullptr) || read == 0) break;
        output_.append(buffer, read);
    }
}

bool Process::Wait(DWORD timeoutMs) {
    if (!info_.hProcess) return false;
    DWORD start = GetTickCount();
    for (;;) {
        // The pipe is emptied while waiting so a chatty child never blocks.
        DrainOutput();
        DWORD passed = GetTickCount() - start;
        DWORD left = passed >= timeoutMs ? 0 : timeoutMs - passed;
        DWORD step = outputRead_ ? (left < 20 ? left : 20) : left;
        if (WaitForSingleObject(info_.hProcess, step) == WAIT_OBJECT_0) {
            DrainOutput();
            return true;
        }
        if (left == 0) return false;
    }
}

bool Process::Running() const {
    return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

void Process::Kill() {
    if (Running()) {
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, kHungMs);
    }
}

DWORD Process::exitCode() const {
    DWORD code = STILL_ACTIVE;
    if (info_.hProcess) GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

std::string EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string block;
    char* strings = GetEnvironmentStringsA();
    for (const char* entry = strings; *entry; entry += lstrlenA(entry) + 1) {
        bool replaced = false;
        for (const auto& value : values) {
            const std::string prefix = value.first + "=";
            replaced = replaced || _strnicmp(entry, prefix.c_str(), prefix.size()) == 0;
        }
        if (!replaced) block.append(entry).push_back('\0');
    }
    FreeEnvironmentStringsA(strings);
    for (const auto& value : values) block.append(value.first + "=" + value.second).push_back('\0');
    block.push_back('\0');
    return block;
}

std::string EnvironmentWithTemp(const std::string& folder) {
    return EnvironmentWith({{"TMP", folder}, {"TEMP", folder}});
}

RunResult RunAndWait(const std::string& commandLine, DWORD timeoutMs, const StartOptions& options) {
    RunResult result;
    Process process;
    result.started = process.Start(commandLine, options);
    if (!result.started) return result;
    result.ended = process.Wait(timeoutMs);
    if (!result.ended) process.Kill();
    result.exitCode = process.exitCode();
    result.output = process.output();
    return result;
}

std::vector<DWORD> FindProcesses(const std::string& exeName) {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, exeName.c_str()) == 0) ids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return ids;
}

bool KillProcess(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!process) return false;
    bool ok = TerminateProcess(process, 1) != FALSE;
    WaitForSingleObject(process, kHungMs);
    CloseHandle(process);
    return ok;
}

std::vector<std::string> SplitLines(const Bytes& bytes, const std::string& lineEnd) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find(lineEnd, at);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(at, end - at));
        at = end + lineEnd.size();
    }
    return lines;
}

std::string ToHex(const Bytes& text) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : text) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

}  // namespace testsupport
