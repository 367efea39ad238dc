// Splitting the running executable's full path into run directory and
// executable name.
#pragma once

#include "text/ansi_text.h"

struct ModulePath {
    AnsiText runDirectory;    // without a trailing backslash ("C:" for a drive root)
    AnsiText executableName;  // extension included
};

// Cuts `fullPath` before its last backslash. Double-byte characters are
// stepped over by the code page 936 lead-byte range, so a second byte of 0x5C
// is not taken for a backslash.
ModulePath SplitModulePath(const AnsiText& fullPath);
