// Whether the removal could run to its end. The interpreter deletes what it
// can and leaves the rest, so a file in use would leave an installation half
// removed, its manifest and uninstaller possibly gone with the rest; so would
// a single file in use, deleted before the folders go. The one pass is the
// check for every entry it holds; these walks judge line 3, what lies past
// the pass's bound, and, for the uninstall check, a whole installation.
#pragma once

#include "folder_plan.h"
#include "handle_removal.h"
#include "text/ansi_text.h"
#include "tree_check.h"

// One walk over the folder of `folder` (its extended path, on its platform)
// and everything in it: every entry is opened as the removal will open it (a
// folder as its hold does, without delete sharing; a link as the link pass
// does; a file for deletion with every sharing, or with none where deletion
// stays pending, so that a handle sharing everything is seen too), and
// every file is marked for deletion and unmarked at once; an entry that
// blocks in a way that may clear by itself (a pending deletion and any
// access denial among them) is tried again for about a second. Links and
// junctions are
// counted and listed, never entered; where they cannot be removed as
// themselves the first one blocks. A path that cannot be read as code page
// 936, or a folder that is missing, blocks as unreachable.
TreeCheck CheckFolderTree(const JudgedFolder& folder);

// True when the folder is to be removed (WillRemoveFolder) and
// CheckFolderTree finds its tree blocked. False for a folder the removal
// leaves alone, a missing one among them: there is nothing of it to remove.
bool FolderHoldsEntryInUse(const JudgedFolder& folder);

// The verdict on line 3, the single file, made before anything goes exactly
// as an entry of the folders is judged: a link where links cannot be removed
// as themselves blocks; otherwise it is opened for deletion, marked and
// unmarked, and tried again while it blocks in a way that may clear by
// itself (a file that cannot be opened, access denied and a pending deletion
// apart, blocks as unreachable). `path` is the line as judged (JudgedFile's
// path, the full path the system opens for it): nothing blocks for one that
// is empty, where the line names no usable full path and stays, for a file
// that is gone, for a folder, which line 3 never deletes, nor for a
// path whose drive or share does not answer: a folder and such a path stay,
// as a folder line there does, the rest goes and the uninstall reports
// failure.
BlockReason CheckSingleFile(const AnsiText& path);

// True when an entry that the one pass left unheld, past its bound, would
// stop the removal: judged as the check judges it, a folder with everything
// in it.
bool UnheldEntryInUse(const UnheldEntry& entry, const RemovalPlatform& platform);

