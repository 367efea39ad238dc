#include <windows.h>

#include "process/process.h"
#include "relocate.h"
#include "uninstall.h"

// Two stages of one executable: started with exactly one argument (the
// installation folder) it is the relocated copy and uninstalls; otherwise it
// is the first stage, which relocates itself and starts the copy.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    StartUp();
    TextList arguments = GetArguments();
    if (arguments.size() == 1) RunUninstall(arguments[0]);
    RelocateAndRestart();
}
