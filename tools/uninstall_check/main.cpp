// uninstall-check.exe <installation folder>: what the uninstaller would do
// with that installation, without doing any of it. For packagers, before
// shipping; not meant for users. The exit code sums it up (manifest_check.h).
#include <windows.h>

#include "installation_check.h"
#include "process/process.h"

namespace {

// The report's bytes as they are: the manifest's lines are code page 936,
// which a Chinese console shows as they are, and a file keeps as they are.
void Print(const AnsiText& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main() {
    StartUp();
    const TextList arguments = GetArguments();
    if (arguments.size() != 1) {
        Print("usage: uninstall-check.exe <installation folder>\r\n"
              "  reads <installation folder>\\Uninstall.dat as the uninstaller would and says what its\r\n"
              "  uninstall would remove and what would stop it; removes and changes nothing.\r\n"
              "  exit code 0: everything named would go and the uninstall report success; 1: it would\r\n"
              "  report failure; 2: the manifest is missing or damaged; 3: success, but a line names\r\n"
              "  nothing that exists or its bytes look wrong.\r\n");
        return kExitUsage;
    }
    const CheckReport report = CheckInstallation(arguments[0]);
    Print(report.text);
    return ExitCodeOf(report);
}
