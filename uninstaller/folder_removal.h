// Removing a folder tree through a hidden, time-stamped batch script in the
// temporary folder, around which the links inside are removed before it and
// what it could not reach after it.
#pragma once

#include "folder_plan.h"
#include "folder_steps.h"
#include "handle_removal.h"
#include "text/ansi_text.h"

// One folder's removal on this system, from its first steps to its end.
struct FolderRemoval {
    FolderSteps steps;  // the sequence's calls, with the folder and its script
    HeldEntry top = kNotHeld;  // held from its first step until the one pass takes it
    EntryFacts topFacts;
    HeldTree tree;  // every entry the one pass holds, the top first
    bool treeHeld = false;
    bool afterOther = false;  // lies in the other folder: its steps all come after that one's

    FolderRemoval() = default;
    FolderRemoval(const FolderRemoval&) = delete;
    FolderRemoval& operator=(const FolderRemoval&) = delete;
    ~FolderRemoval() { LetGo(); }
    // Closes a top and a tree still held, marks taken back before; a script
    // not run is deleted.
    void LetGo();
};

// The first steps of the removal of `folder`, made before anything goes:
// holds its top and writes its script, named apart from `other`'s. True
// when they are made, and for a folder RemoveFolder would leave alone;
// false, with nothing held or written, when one was refused. A folder that
// lies in `other`'s, or is it, goes with it: nothing is made ready for it
// here, and FinishRemoval makes its steps once `other`'s has ended.
bool MakeRemovalReady(const JudgedFolder& folder, const FolderRemoval* other, FolderRemoval* removal);

// The one pass over a removal made ready: from its held top, every entry is
// opened once as the removal will and kept held (HoldTree), up to
// HeldEntriesBound() entries; what lies past the bound is checked as the
// check checks it. False, with nothing of the folder held, when an entry
// refuses or one past the bound is in use. Where the two folders lie one in
// the other, neither is held so (each would meet the other's hold): both go
// through the walks as before.
bool HoldEveryEntry(FolderRemoval* removal, const FolderRemoval& other);

// Marks every entry that both removals hold deleted, with no new open;
// false, with every mark of both taken back, when one is refused.
bool MarkEveryEntry(FolderRemoval* first, FolderRemoval* second);

// The rest of a removal made ready: closes what the one pass holds, deepest
// first, which deletes it; then what is left (past the bound, or nothing at
// all, which is the normal case) goes as before the one pass: the top held
// anew, the links inside removed, the script run, and the finishing pass.
// Returns when the script has ended and what it left has been removed.
void FinishRemoval(FolderRemoval* removal);

// How many entries the one pass holds at the most for one folder: each is an
// open handle (under Wine a file descriptor of its server), so a larger tree
// holds this many and leaves the rest to the walks by path.
size_t HeldEntriesBound();

// The stamp that names a script: seconds since 1970-01-01 08:00:00 local
// calendar time, then three digits of milliseconds.
AnsiText MakeStamp();
