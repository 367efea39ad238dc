// host_stand_in.exe: stands in for the system's ping in a batch self-removal
// under test, and with it for a script host that may be running beside the
// batch script. Its arguments are ignored. Each call is one pause: it appends
// to %HOST_LOG% a line saying which of %HOST_COPY% and %HOST_SCRIPT% are
// there ("cs", "c-", "-s" or "--"), and at the pause whose number
// %HOST_COPY_AT% or %HOST_SCRIPT_AT% gives (counted in %HOST_LOG%.count;
// 0 or unset: never) deletes that file as the host's script does, the copy
// first, adding "deleted copy" or, where it was already gone (what would be
// the host's error box), "gone copy"; the same for the script.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

// Read through the wide call: Wine's narrow one cuts a value that holds
// double-byte characters.
std::string Variable(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return std::string();
    char bytes[MAX_PATH * 4] = {};
    const int size = WideCharToMultiByte(CP_ACP, 0, value, static_cast<int>(n), bytes, sizeof bytes, nullptr, nullptr);
    return std::string(bytes, size > 0 ? static_cast<size_t>(size) : 0);
}

bool Append(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The number of this pause: one byte more in the counter file per call.
long CountPause(const std::string& counter) {
    if (!Append(counter, ".")) return -1;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(counter.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<long>(data.nFileSizeLow);
}

void DeleteAsTheHost(const std::string& log, const std::string& path, const char* what) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const bool deleted = DeleteFileA(path.c_str()) != FALSE;
    Append(log, std::string(deleted ? "deleted " : "gone ") + what + "\r\n");
}

}  // namespace

int main() {
    const std::string log = Variable(L"HOST_LOG");
    const std::string copy = Variable(L"HOST_COPY");
    const std::string script = Variable(L"HOST_SCRIPT");
    if (log.empty() || copy.empty() || script.empty()) return 64;
    const long pause = CountPause(log + ".count");
    if (pause < 0) return 1;
    std::string state = Exists(copy) ? "c" : "-";
    state += Exists(script) ? "s" : "-";
    Append(log, state + "\r\n");
    if (pause == std::atol(Variable(L"HOST_COPY_AT").c_str())) DeleteAsTheHost(log, copy, "copy");
    if (pause == std::atol(Variable(L"HOST_SCRIPT_AT").c_str())) DeleteAsTheHost(log, script, "script");
    return 0;
}
