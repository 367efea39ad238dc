// Registered in the test prefix as the "open" command of .vbs files: records
// what the shell was asked to open, one line per call, in
// C:\winapps-tests\shell-open.log (the argument as its raw bytes).
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    std::string line = argc > 1 ? argv[1] : "";
    line += "\r\n";
    HANDLE log = CreateFileA("C:\\winapps-tests\\shell-open.log", FILE_APPEND_DATA, FILE_SHARE_READ,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
    return 0;
}
