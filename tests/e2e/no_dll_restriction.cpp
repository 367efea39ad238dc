// Linked into the control build of the uninstaller in place of the real
// start-up restriction, so the planted-DLL test can show that, without it,
// the planted DLL would be loaded.
#include "process/dll_search.h"

void RestrictDllSearch() {}
