// Removing the installed program's pin from the taskbar, the way a user would
// through the file's context menu.
#pragma once

#include "text/ansi_text.h"

// Invokes the shell verb of `folder` + `fileName` whose name is the system's
// unpin text. False when no such verb was found and invoked (as on systems
// that offer programs no taskbar verbs).
bool UnpinFromTaskbar(const AnsiText& folder, const AnsiText& fileName);

// The system shell library's name for the unpin verb ("" when unavailable).
AnsiText LoadUnpinText();
