// The parts of a folder removal done with the wide calls, around the
// interpreter's: every link inside removed as itself before it runs, so that
// it never meets one, and what it could not reach (paths beyond 260
// characters, names outside code page 936) removed after it.
#pragma once

#include "text/ansi_text.h"

// Removes every link and junction inside the folder at `fullPath` (a checked
// full path, code page 936) as itself, never touching its target. False, with
// nothing removed, where the system cannot remove a link as itself and the
// tree holds one, and when the tree cannot be listed; false also when a
// link could not go (the links before it are gone then).
bool RemoveLinksInside(const AnsiText& fullPath);

// Once the interpreter has ended: removes with the wide calls whatever it
// left of the folder at `fullPath`, deepest entries first, never entering a
// link, and looks again for a few seconds at a folder still there, which a
// window or a watcher may still be letting go of (a folder whose deletion is
// pending reads as access denied on Windows; under Wine it reads as present
// until its last handle closes). Returns whether the folder is gone.
bool FinishRemoval(const AnsiText& fullPath);
