// Removing a folder tree through a hidden, time-stamped batch script in the
// temporary folder, around which the links inside are removed before it and
// what it could not reach after it.
#pragma once

#include <windows.h>

#include "folder_plan.h"
#include "handle_removal.h"
#include "script_run.h"
#include "text/ansi_text.h"

// One folder's removal on this system, from its first steps to its end.
struct FolderRemoval {
    const JudgedFolder* folder = nullptr;  // none: nothing to remove
    AnsiText scriptPath;
    AnsiText scriptText;
    HandleCalls handles;
    HeldEntry top = kNotHeld;  // held from its first step to its end
    EntryFacts topFacts;
    HeldScript script;  // only a script this run has just written, and held since, is run
    DWORD ran = 0;      // when the script ended, from which the top has its time to settle
    bool afterOther = false;  // lies in the other folder: its steps all come after that one's

    FolderRemoval() = default;
    FolderRemoval(const FolderRemoval&) = delete;
    FolderRemoval& operator=(const FolderRemoval&) = delete;
    ~FolderRemoval() { LetGo(); }
    // Closes a top still held; a script not run is deleted.
    void LetGo();

    // The steps of the folder's sequence (folder_sequence.h).
    HeldEntry HoldTop(EntryFacts* facts);
    bool WriteScript();
    bool RunScript();
    bool TopGone();
    bool WaitToLookAgain();
};

// The first steps of the removal of `folder`, made before anything goes:
// holds its top and writes its script, named apart from `other`'s. True
// when they are made, and for a folder RemoveFolder would leave alone;
// false, with nothing held or written, when one was refused. A folder that
// lies in `other`'s, or is it, goes with it: nothing is made ready for it
// here, and FinishRemoval makes its steps once `other`'s has ended.
bool MakeRemovalReady(const JudgedFolder& folder, const FolderRemoval* other, FolderRemoval* removal);

// The rest of a removal made ready: removes the links inside, runs the
// script and returns when it has ended and what it left has been removed.
void FinishRemoval(FolderRemoval* removal);


// The stamp that names a script: seconds since 1970-01-01 08:00:00 local
// calendar time, then three digits of milliseconds.
AnsiText MakeStamp();
