// The calls that one folder's removal sequence (folder_sequence.h) makes on
// this system besides the held walk's: its top held as it was checked, its
// script written, held and run, and the looks at a top still there.
#pragma once

#include <windows.h>

#include "folder_plan.h"
#include "handle_removal.h"
#include "script_run.h"
#include "text/ansi_text.h"

struct FolderSteps {
    const JudgedFolder* folder = nullptr;  // none: nothing to remove
    AnsiText scriptPath;
    AnsiText scriptText;
    HandleCalls handles;  // the held walk's, on the folder's platform
    HeldScript script;    // only a script this run has just written, and held since, is run
    DWORD ran = 0;        // when the script ended, from which the top has its time to settle

    HeldEntry HoldTop(EntryFacts* facts);
    bool WriteScript();
    bool RunScript();
    bool TopGone();
    bool WaitToLookAgain();
};
