// One message box and nothing else: the baseline for the time from start to
// the uninstaller's confirmation box.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MessageBoxA(nullptr, "minimal", "minimal", MB_OKCANCEL | MB_ICONINFORMATION | MB_TOPMOST);
    ExitProcess(0);
}
