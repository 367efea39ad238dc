#include <windows.h>

#include "process/process.h"
#include "relocate.h"
#include "uninstall.h"

// Two stages of one executable: started with exactly one argument (the
// installation folder) it is the relocated copy and uninstalls; otherwise it
// is the first stage, which relocates itself and starts the copy.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A drive without media (a card reader, an empty DVD drive) fails the
    // call that reaches it instead of showing the system's "no disk" box
    // with no window of ours. The thread's mode, not the process's: nothing
    // that the programs start inherits it.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr);
    StartUp();
    TextList arguments = GetArguments();
    if (arguments.size() == 1) RunUninstall(arguments[0]);
    RelocateAndRestart();
}
