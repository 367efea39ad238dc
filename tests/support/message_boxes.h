// Finding, reading and answering standard message boxes (dialog class
// "#32770") of this or another process, through the narrow (ANSI) calls so
// that titles and texts come back as the code page 936 bytes they were
// shown with.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

namespace testsupport {

// The style value a caller passed, as far as a shown box reveals it: button
// set, icon and topmost. These mark a part that could not be told.
constexpr std::uint32_t kIconUnknown = 0xF0;
constexpr std::uint32_t kButtonsUnknown = 0xF;

// Wine does not apply MB_TOPMOST to the boxes it creates, so a box read
// there lacks 0x40000 even when the caller passed it; Windows shows it.
// Compare styles through this mask.
inline std::uint32_t ComparableStyleBits() {
    return BoxesShowTheirTopmostBit() ? ~static_cast<std::uint32_t>(0) : ~static_cast<std::uint32_t>(MB_TOPMOST);
}

struct MessageBoxView {
    HWND window = nullptr;
    DWORD processId = 0;
    std::string title;  // bytes
    std::string text;   // bytes of the text static (control id 0xFFFF)
    std::uint32_t style = 0;
};

// The programs whose boxes a test reads and answers: the processes it
// started, and programs known by their image's file name (the copy of
// itself that a started program relocates and starts). Every other
// process's dialog (Explorer's "format the disk" prompt, a properties
// window, a security warning) is left alone, whatever it shows.
struct BoxOwners {
    std::vector<DWORD> processIds;
    std::vector<std::string> imageNames;  // file names, compared without case
};

// Whether a dialog of process `processId`, running from `image` (its full
// path; empty when it cannot be read), belongs to `owners`.
bool OwnsBox(const BoxOwners& owners, DWORD processId, const std::string& image);

// Visible top-level "#32770" windows of the process `processId`, or of
// `owners`.
std::vector<HWND> FindMessageBoxes(DWORD processId);
std::vector<HWND> FindMessageBoxes(const BoxOwners& owners);

// Reads a box. The icon of a box of this process is told by comparing the
// icon static's STM_GETICON with LoadIcon(NULL, IDI_...). Under Wine icon
// handles belong to one process, so for another process's box the icon's
// pixels on screen are compared with each system icon drawn here instead.
bool ReadMessageBox(HWND window, MessageBoxView* view);

// Waits for a visible box of `owners` that is not in `skip`; nullptr after
// `timeoutMs`.
HWND WaitForMessageBox(DWORD timeoutMs, const BoxOwners& owners,
                       const std::vector<HWND>& skip = std::vector<HWND>());
HWND WaitForMessageBox(DWORD timeoutMs, DWORD processId, const std::vector<HWND>& skip = std::vector<HWND>());

enum class BoxAction {
    kOk,        // WM_COMMAND IDOK
    kCancel,    // WM_COMMAND IDCANCEL
    kEscape,    // the Escape key, sent to the box's focus window
    kClose,     // WM_CLOSE
    kSysClose,  // WM_SYSCOMMAND SC_CLOSE, as the caption's close button sends
};

// Parses "ok", "cancel", "escape", "close", "sysclose".
bool ParseBoxAction(const std::string& name, BoxAction* action);

bool ActOnMessageBox(HWND window, BoxAction action);

bool WaitForWindowGone(HWND window, DWORD timeoutMs);

}  // namespace testsupport
