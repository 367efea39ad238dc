#include "dll_search.h"

#include <windows.h>

namespace {
// From the Windows 8 SDK; older headers lack it.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
}  // namespace

// Kept alone in this file: the end-to-end tests link a control build of the
// uninstaller with a stand-in that restricts nothing.
void RestrictDllSearch() {
    // Windows 7 has this only with an update, so it is looked up, not imported.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                   reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                             : nullptr;
    if (setDefault && setDefault(kSearchSystem32)) return;
    SetDllDirectoryA("");
}
