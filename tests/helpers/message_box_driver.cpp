// message_box_driver.exe <log file> <timeout ms> <owner> <action>...
// Answers the message boxes of the program under test, <owner>: a process
// id, or the file name of the image it runs from (the uninstaller's
// relocated copy, which nobody's caller knows the id of), in the order they
// appear, one action ("ok", "cancel", "escape", "close", "sysclose") per
// box; any other process's dialog is left alone. The log
// is created empty at start (so a caller can see the driver is up) and gets
// one line per box, written as soon as the box is read:
//   <title bytes hex> <text bytes hex> 0x<style hex> <action>
// with "-" for an empty title or text. When no box comes within the timeout
// the line "timeout" is written and the exit code is 2.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"
#include "message_boxes.h"

using namespace testsupport;

namespace {

bool AppendLine(const std::string& log, const std::string& line) {
    HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes = line + "\n";
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    return ok;
}

std::string HexOrDash(const std::string& bytes) { return bytes.empty() ? "-" : ToHex(bytes); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: message_box_driver <log file> <timeout ms> <owner> <action>...\n");
        return 64;
    }
    const std::string log = argv[1];
    const DWORD timeoutMs = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    const std::string ownerText = argv[3];
    BoxOwners owner;
    if (!ownerText.empty() && ownerText.find_first_not_of("0123456789") == std::string::npos) {
        owner.processIds.push_back(static_cast<DWORD>(std::strtoul(ownerText.c_str(), nullptr, 10)));
    } else {
        owner.imageNames.push_back(ownerText);
    }
    constexpr int kFirstAction = 4;
    std::vector<BoxAction> actions;
    for (int i = kFirstAction; i < argc; ++i) {
        BoxAction action;
        if (!ParseBoxAction(argv[i], &action)) {
            std::fprintf(stderr, "message_box_driver: unknown action %s\n", argv[i]);
            return 64;
        }
        actions.push_back(action);
    }
    if (!WriteBytes(log, std::string())) return 3;

    std::vector<HWND> handled;
    for (size_t i = 0; i < actions.size(); ++i) {
        HWND box = WaitForMessageBox(timeoutMs, owner, handled);
        if (!box) {
            AppendLine(log, "timeout");
            return 2;
        }
        handled.push_back(box);
        MessageBoxView view;
        ReadMessageBox(box, &view);
        char style[16];
        std::snprintf(style, sizeof style, "0x%x", static_cast<unsigned>(view.style));
        AppendLine(log, HexOrDash(view.title) + " " + HexOrDash(view.text) + " " + style + " " +
                            argv[kFirstAction + i]);
        ActOnMessageBox(box, actions[i]);
        WaitForWindowGone(box, timeoutMs);
    }
    return 0;
}
