// Cutting a process's ANSI command line into its arguments. The rules are the
// programs' own (not those of the C runtime): a backslash escapes nothing, and
// a double-byte character is never split by a quote or separator byte in it.
#pragma once

#include "text/ansi_text.h"

// Arguments after the program name; the program name itself is skipped.
TextList CutArguments(const AnsiText& commandLine);
