#include "dll_search.h"

#include <windows.h>

AnsiText SystemLibraryPath(const AnsiText& fileName) {
    char folder[MAX_PATH + 1];
    UINT n = GetSystemDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) return AnsiText();
    AnsiText path(folder, n);
    if (!EndsWithBackslash(path)) path += '\\';
    return path + fileName;
}
