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
    HeldTree tree;  // every entry the one pass holds, the top first; empty until then
    bool afterOther = false;  // goes with the other folder: its steps, if any, come after that one's

    FolderRemoval() = default;
    FolderRemoval(const FolderRemoval&) = delete;
    FolderRemoval& operator=(const FolderRemoval&) = delete;
    ~FolderRemoval() { LetGo(); }
    // Closes a top and a tree still held, marks taken back before; a script
    // not run is deleted.
    void LetGo();
};

// Places the removals of the two folder lines: each is given its folder
// where that one will be removed. A folder that is the other's, or lies in
// it, goes with the other (its entries are the other's), so nothing is made
// ready or held for it, and FinishRemovals makes its steps, if anything of it
// is left, once the other's have ended. Decided once, before either is made
// ready.
void PlaceRemovals(const JudgedFolder& first, const JudgedFolder& second, FolderRemoval* firstRemoval,
                   FolderRemoval* secondRemoval);

// The first steps of a placed removal, made before anything goes: holds its
// top and writes its script, named apart from `other`'s. True when they are
// made, and for a removal with nothing to make ready (no folder, or one that
// goes with the other); false, with nothing held or written, when one was
// refused.
bool MakeRemovalReady(FolderRemoval* removal, const FolderRemoval& other);

// The one pass over a removal made ready, which is also its check for
// entries in use: from its held top, every entry is opened once as the
// removal will and kept held (HoldTree), up to HeldEntriesBound() entries;
// what lies past the bound is checked as the check checks it. False, with
// nothing of the folder held, when an entry refuses or one past the bound is
// in use.
bool HoldEveryEntry(FolderRemoval* removal);

// The held tree of the one pass as it marks it.
HeldPart HeldPartOf(FolderRemoval* removal);

// True when `path` (in the \\?\ form) is the folder of a placed removal, or
// lies in it, by its path or where it resolved: it goes with that removal.
bool GoesWithRemoval(const FolderRemoval& removal, const WideText& path);

// Closes what the one pass holds of both, deepest first, which deletes it;
// then what is left of each (past the bound, or nothing at all, which is the
// normal case) goes as before the one pass: the top held anew, the links
// inside removed, the script run, and the finishing pass. A removal that
// goes with the other comes after it. Returns when the scripts have ended
// and what they left has been removed.
void FinishRemovals(FolderRemoval* first, FolderRemoval* second);

// How many entries the one pass holds at the most for one folder: each is an
// open handle (under Wine a file descriptor of its server), so a larger tree
// holds this many and leaves the rest to the walks by path.
size_t HeldEntriesBound();

// The stamp that names a script: seconds since 1970-01-01 08:00:00 local
// calendar time, then three digits of milliseconds.
AnsiText MakeStamp();
