// sleeper.exe <ms> [<marker file>]: sleeps, then writes "done" to the
// marker, so a test can tell a still-running child from a finished one.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    Sleep(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)));
    if (argc >= 3) {
        HANDLE file = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        DWORD written = 0;
        WriteFile(file, "done\n", 5, &written, nullptr);
        CloseHandle(file);
    }
    return 0;
}
