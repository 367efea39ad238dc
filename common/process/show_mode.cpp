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
    if (mode > 6) mode = 6;
    if (mode < 1) mode = 1;
    static const int commands[] = {kSwHide,          kSwShowNormal,     kSwShowMinimized,
                                   kSwShowMaximized, kSwShowNoActivate, kSwMinimize};
    return commands[mode - 1];
}

int ShellShowToCommand(int show) {
    if (show == 1) return kSwHide;
    if (show == 2) return kSwShowMinNoActive;
    return kSwShowNormal;
}
