// print_acp.exe: prints the ANSI code page, to check a prefix's locale.
#include <windows.h>

#include <cstdio>

int main() {
    std::printf("%u\n", GetACP());
    return 0;
}
