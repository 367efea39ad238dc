// Matching the shell's verb names against the system's unpin text.
#pragma once

#include "text/ansi_text.h"

// Exact, case-sensitive byte comparison, the accelerator ampersand included.
// An empty unpin text (it could not be loaded) matches nothing, so an empty
// verb name is never taken for it.
bool VerbMatches(const AnsiText& verbName, const AnsiText& unpinText);
