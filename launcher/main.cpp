#include <windows.h>

#include "process/process.h"
#include "start_sequence.h"

// No window is created: nothing in the sequence needs one, and the process
// ends before a message loop could matter.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    StartUp();
    StartSequence();
}
