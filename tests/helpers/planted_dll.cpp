// Built as a DLL under a system DLL's name and planted beside a program in
// the tests: if the loader ever takes it, its DllMain leaves a marker file and
// refuses to load, so the system's own copy is used after all.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE marker = CreateFileA("C:\\winapps-tests\\planted-dll-loaded.txt", GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
        return FALSE;
    }
    return TRUE;
}
