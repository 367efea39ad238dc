#include "show_mode.h"

namespace {
// Values of the system's SW_* constants, spelled out so this file needs no
// system header.
constexpr int kSwHide = 0;
constexpr int kSwShowNormal = 1;
constexpr int kSwShowMinimized = 2;
constexpr int kSwShowMaximized = 3;
constexpr int kSwShowNoActivate = 4;
constexpr int kSwMinimize = 6;
constexpr int kSwShowMinNoActive = 7;
}  // namespace

int ShowModeToCommand(ShowMode mode) {
    if (mode > kShowMinimizedNotActivated) mode = kShowMinimizedNotActivated;
    if (mode < kShowHidden) mode = kShowHidden;
    static const int commands[] = {kSwHide,          kSwShowNormal,     kSwShowMinimized,
                                   kSwShowMaximized, kSwShowNoActivate, kSwMinimize};
    return commands[mode - kShowHidden];
}

int ShellShowToCommand(int show) {
    if (show == kShellShowHidden) return kSwHide;
    if (show == kShellShowMinimizedNotActivated) return kSwShowMinNoActive;
    return kSwShowNormal;
}
