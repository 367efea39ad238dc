// Running the uninstaller's batch scripts. They lie in the user's temporary
// folder, where any program of that user can write, and the uninstaller
// usually runs elevated: each script is held, shared with readers only, from
// its writing until the interpreter has ended, so what runs is what was
// written.
#pragma once

#include "text/ansi_text.h"

// Writes `script` to `path`, runs it through the system's interpreter
// (RunBatchScript, hidden) and waits until it has ended, holding the file
// throughout; then deletes it (the script's own attempt to delete itself
// fails while it is held). False, with nothing run, when the file could not
// be written and held as written, or the interpreter could not be started.
bool RunScriptToItsEnd(const AnsiText& path, const AnsiText& script);

