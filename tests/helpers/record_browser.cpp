// record_browser.exe <address>...: stands in for the default browser in the
// Windows test kit, as tests/wine/record-browser does under Wine: appends
// "<epoch ms> <arguments>\n" to C:\winapps-tests\browser.log.
#include <windows.h>

#include <string>

#include "fixture.h"

int main(int argc, char** argv) {
    const std::string log = testsupport::JoinPath(testsupport::kTestsRoot, "browser.log");
    std::string record = std::to_string(testsupport::EpochMs());
    record += ' ';
    for (int i = 1; i < argc; ++i) record += (i > 1 ? " " : "") + std::string(argv[i]);
    record += '\n';
    CreateDirectoryA(testsupport::kTestsRoot, nullptr);
    HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return ok ? 0 : 1;
}
