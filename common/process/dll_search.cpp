#include "dll_search.h"

#include <windows.h>

namespace {
// From the Windows 8 SDK; older headers lack it.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
}  // namespace

void RestrictDllSearch() {
    // Windows 7 has this only with an update, so it is looked up, not imported.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                   reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                             : nullptr;
    if (setDefault && setDefault(kSearchSystem32)) return;
    SetDllDirectoryA("");
}

AnsiText SystemLibraryPath(const AnsiText& fileName) {
    char folder[MAX_PATH + 1];
    UINT n = GetSystemDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) return AnsiText();
    AnsiText path(folder, n);
    if (!EndsWithBackslash(path)) path += '\\';
    return path + fileName;
}
