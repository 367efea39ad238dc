// Cutting a process's ANSI command line into its arguments. The rules are the
// programs' own (not those of the C runtime): a backslash escapes nothing, and
// a double-byte character is never split by a quote or separator byte in it.
#pragma once

#include "text/ansi_text.h"

// Arguments after the program name; the program name itself is skipped.
TextList CutArguments(const AnsiText& commandLine);

// The command line that has the command interpreter `interpreter` (a full
// path) run the batch script `scriptPath` under its own defaults, whatever
// the user's or the machine's settings say: no AutoRun command (/d),
// command extensions on (/e:on), delayed expansion off (/v:off). The script
// path is quoted twice: /c takes off the outer pair, so the path stays one
// quoted name even when it holds & ^ ( ) or spaces.
AnsiText ScriptInterpreterCommandLine(const AnsiText& interpreter, const AnsiText& scriptPath);
