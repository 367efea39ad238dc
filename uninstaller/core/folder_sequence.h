// The removal of one folder as its steps, over the calls of the system it
// runs on: hold the top, write the script, remove the links inside, run the
// script, finish through handles. The Win32 layer supplies the calls; the
// unit tests a fake file system and a fake interpreter.
#pragma once

#include <functional>

#include "handle_removal.h"

// The calls of one folder's removal besides the held walk's.
struct FolderSteps {
    HandleCalls handles;
    // Opens the top folder as itself and reads what its handle reports into
    // `facts`; kNotHeld unless it is still the folder that was checked (no
    // link, resolving where it did when judged). Held without delete sharing:
    // no other handle can rename, delete or replace it meanwhile.
    std::function<HeldEntry(EntryFacts* facts)> holdTop;
    // Writes the script and holds it as written; false when it cannot.
    std::function<bool()> writeScript;
    // Runs the written script through the interpreter and waits for its end;
    // false when the interpreter could not be started.
    std::function<bool()> runScript;
    // Whether the top folder is gone.
    std::function<bool()> topGone;
    // Waits before the next look at a top folder still there (a window or a
    // watcher may still be letting go of it); false once it has had its time.
    std::function<bool()> waitToLookAgain;
};

// Removes the folder at `top` (in the \\?\ form) and everything in it:
// holds it, writes its script, removes every link inside as itself (the
// interpreter would enter one and remove what it leads to), runs the script,
// and removes through handles what the interpreter could not reach (paths
// beyond 260 characters, names outside the code page) and the top it leaves
// to the holder, looking again while the top is still there. Nothing of the
// folder goes unless it is held and its script written. True when the
// folder is gone.
bool RemoveFolderInSteps(const WideText& top, const FolderSteps& steps, const RemovalPlatform& platform);
