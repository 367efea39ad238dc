// record_browser.exe <address>...: stands in for the default browser in the
// Windows test kit, as tests/wine/record-browser does under Wine: appends
// "<epoch ms> [<current folder>] <arguments>\n" to C:\winapps-tests\browser.log.
// record_browser.exe /which: says which program the system opens http
// addresses with (on Windows 10 and 11 the user's choice, which may not be
// this recorder), for the kit's set-up.
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <string>

#include "fixture.h"

namespace {

// ASSOCF_IS_PROTOCOL (Windows 8 on): the name is a protocol, answered by the
// user's choice where there is one; older headers leave it out.
constexpr ASSOCF kIsProtocol = static_cast<ASSOCF>(0x00001000);

int SayWhichBrowser() {
    char program[MAX_PATH * 2] = {};
    DWORD size = sizeof program;
    const HRESULT found = AssocQueryStringA(kIsProtocol, ASSOCSTR_EXECUTABLE, "http", "open", program, &size);
    if (FAILED(found)) {
        std::printf("  http addresses: the system names no program for them (0x%08lx)\n",
                    static_cast<unsigned long>(found));
        return 0;
    }
    const char* name = PathFindFileNameA(program);
    const bool recorder = lstrcmpiA(name, "record_browser.exe") == 0;
    std::printf("  http addresses open with %s\n", program);
    if (!recorder) {
        std::printf("    (the user's choice of browser, not the recorder: the cases take its request for\n"
                    "    the page on 127.0.0.1:8088 as the proof, and it may show a page that closes itself)\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && lstrcmpiA(argv[1], "/which") == 0) return SayWhichBrowser();
    const std::string log = testsupport::JoinPath(testsupport::kTestsRoot, "browser.log");
    std::string record = std::to_string(testsupport::EpochMs());
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    record += " [" + std::string(folder, n < sizeof folder ? n : 0) + "] ";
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
