// Whether a folder removal could run to its end. The interpreter deletes what
// it can and leaves the rest, so a file in use would leave an installation
// half removed, its manifest and uninstaller possibly gone with the rest.
#pragma once

#include "folder_removal.h"

// True when RemoveFolder(folder) would start on a tree that holds an entry
// (the folder itself included) that cannot be opened for deletion with no
// sharing right now: one held open by a process, a running program, a folder
// that is a process's current directory, or an entry that the ANSI calls
// cannot reach (a path too long for them, a name the code page cannot spell
// and that has no short name). A link or junction is checked as itself and
// never entered. False for a folder that RemoveFolder leaves alone, a missing
// one among them: there is nothing of it to remove.
bool FolderHoldsEntryInUse(const JudgedFolder& folder);
