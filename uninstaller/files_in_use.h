// Whether the removal could run to its end. The interpreter deletes what it
// can and leaves the rest, so a file in use would leave an installation half
// removed, its manifest and uninstaller possibly gone with the rest; so would
// a single file in use, deleted before the folders go.
#pragma once

#include "folder_removal.h"
#include "text/ansi_text.h"
#include "tree_check.h"

// True when this process runs under Wine (ntdll exports wine_get_version).
bool RunsUnderWine();

// What the system does with deletions on the volume of `extendedPath` (a
// path in the \\?\ form): whether a deleted file held open elsewhere keeps
// its name (DeletionStaysPending, from the volume's flags and drive type and
// the system's build), and whether links can be removed as themselves (not
// under Wine).
RemovalPlatform PlatformFor(const WideText& extendedPath);

// `fullPath` (a checked full path in code page 936) in the \\?\ form for the
// wide calls; empty when it holds bytes that code page cannot read.
WideText ExtendedFormOf(const AnsiText& fullPath);

// Lists a folder given in the \\?\ form with the wide calls and large
// fetches, "." and ".." left out; false when it cannot be listed to its end
// (ListingReadWhole: an empty folder of a file system that lists no "." and
// ".." is listed whole).
bool ListFolder(const WideText& folder, std::vector<ListedEntry>* entries);

// One walk over the folder at `fullPath` and everything in it: every entry
// is opened for deletion with every sharing (a file where deletion stays
// pending with none, so that a handle sharing everything is seen too), and
// every file is marked for deletion and unmarked at once; an entry that
// blocks in a way that may clear by itself (a pending deletion and any
// access denial among them) is tried again for about a second. Links and
// junctions are
// counted and listed, never entered; where they cannot be removed as
// themselves the first one blocks. A path that cannot be read as code page
// 936, or a folder that is missing, blocks as unreachable.
TreeCheck CheckFolderTree(const AnsiText& fullPath);

// True when RemoveFolder(folder) would start on a tree that CheckFolderTree
// finds blocked. False for a folder that RemoveFolder leaves alone, a
// missing one among them: there is nothing of it to remove.
bool FolderHoldsEntryInUse(const JudgedFolder& folder);

// The verdict on line 3, the single file, made before anything goes exactly
// as an entry of the folders is judged: a link where links cannot be removed
// as themselves blocks; otherwise it is opened for deletion, marked and
// unmarked, and tried again while it blocks in a way that may clear by
// itself (a file that cannot be opened, access denied and a pending deletion
// apart, blocks as unreachable). Nothing blocks for a line that is empty or
// no full path (the uninstaller's own folder holds nothing of that name), for
// a file that is gone, for a folder, which line 3 never deletes, nor for a
// path whose drive or share does not answer: a folder and such a path stay,
// as a folder line there does, the rest goes and the uninstall reports
// failure.
BlockReason CheckSingleFile(const AnsiText& path);

// True when CheckSingleFile(path) blocks.
bool SingleFileInUse(const AnsiText& path);
