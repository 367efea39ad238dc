// Removing the installed program's pin from the taskbar, the way a user would
// through the file's context menu.
#pragma once

#include "shell_automation.h"
#include "text/ansi_text.h"

// Invokes the shell verb of `folder` + `fileName` whose name is the system's
// unpin text. False when no such verb was found and invoked (as on systems
// that offer programs no taskbar verbs).
bool UnpinFromTaskbar(const AnsiText& folder, const AnsiText& fileName);

// The system shell library's name for the unpin verb ("" when unavailable).
AnsiText LoadUnpinText();

// The walk on a given shell object: its "NameSpace" of `folder`, that
// folder's "ParseName" of `fileName`, the item's "Verbs", then "DoIt" on the
// first verb whose "Name" is exactly `unpinText` (an empty one matches
// nothing). True when a verb was invoked. Every object it obtains is released
// before it returns.
bool InvokeUnpinVerb(const DispatchRef& shell, const AnsiText& folder, const AnsiText& fileName,
                     const AnsiText& unpinText);
