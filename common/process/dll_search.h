// Keeps the loader from picking up DLLs planted beside the executable (the
// uninstaller runs from the temporary folder, where anyone can leave files).
#pragma once

#include "text/ansi_text.h"

// Restricts the search of later LoadLibrary calls to the system folder where
// the system supports it, and drops the current directory from the search
// everywhere else.
void RestrictDllSearch();

// Full path of a library in the system folder ("" when the folder is unknown).
AnsiText SystemLibraryPath(const AnsiText& fileName);
