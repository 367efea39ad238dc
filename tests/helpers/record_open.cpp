// Registered in the test prefix as the "open" command of .vbs files: records
// what the shell was asked to open, one line per call, in
// C:\winapps-tests\shell-open.log (the argument as its raw bytes), after
// keeping a copy of that file as it was then, attributes and all, in
// C:\winapps-tests\shell-opened.vbs (a script that runs removes itself).
// Where the script host runs scripts through, the file is then handed to it.
#include <windows.h>

#include <string>

#include "platform.h"

namespace {

constexpr char kLog[] = "C:\\winapps-tests\\shell-open.log";
constexpr char kKeptCopy[] = "C:\\winapps-tests\\shell-opened.vbs";

bool AppendLine(const std::string& text) {
    std::string line = text + "\r\n";
    HANDLE log = CreateFileA(kLog, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
              written == line.size();
    CloseHandle(log);
    return ok;
}

bool StartScriptHost(const std::string& script) {
    std::string line = std::string(testsupport::kScriptHost) + " \"" + script + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "";
    SetFileAttributesA(kKeptCopy, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(kKeptCopy);
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (CopyFileA(path.c_str(), kKeptCopy, TRUE) && attributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesA(kKeptCopy, attributes);
    }
    if (!AppendLine(path)) return 1;
    if (testsupport::ScriptHostRunsScripts() && !StartScriptHost(path)) return 1;
    return 0;
}
