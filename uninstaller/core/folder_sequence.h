// The removal of one folder as its steps, over the calls of the system it
// runs on: hold the top, write the script, remove the links inside, run the
// script, finish through handles. The Win32 layer supplies the calls; the
// unit tests a fake file system and a fake interpreter.
#pragma once

#include "handle_removal.h"

// Removes the folder at `top` (in the \\?\ form) and everything in it:
// holds it, writes its script, removes every link inside as itself (the
// interpreter would enter one and remove what it leads to), runs the script,
// and removes through handles what the interpreter could not reach (paths
// beyond 260 characters, names outside the code page) and the top it leaves
// to the holder, looking again while the top is still there. Nothing of the
// folder goes unless it is held and its script written. True when the
// folder is gone.
// `steps` makes the calls besides the held walk's (`steps.handles`):
//   HeldEntry HoldTop(EntryFacts* facts)  opens the top as itself, held without
//                                         delete sharing, and reads what its
//                                         handle reports; kNotHeld unless it is
//                                         still the folder that was checked
//   bool WriteScript()                    writes the script and holds it as written
//   bool RunScript()                      runs it to its end; false: could not start
//   bool TopGone()
//   bool WaitToLookAgain()                waits a moment before the next look at a
//                                         top still there (a window or a watcher
//                                         letting go); false once its time is up
// (a template, so that the program carries no call wrappers for it).
template <class Steps>
bool RemoveFolderInSteps(const WideText& top, Steps& steps, const RemovalPlatform& platform) {
    EntryFacts facts;
    HeldEntry held = steps.HoldTop(&facts);
    if (held == kNotHeld) return false;
    // The script first: one that cannot be written leaves the links too.
    const bool ready = steps.WriteScript() &&
                       RemoveHeldTree(held, top, facts, steps.handles, platform, HeldRemoval::kLinksOnly) &&
                       steps.RunScript();
    if (!ready) {
        steps.handles.close(steps.handles.context, held);
        return false;
    }
    // What is left, and the top, which is let go after each pass (where a
    // deletion waits for the last handle, this is it) and held anew for the
    // next look.
    for (;;) {
        if (held != kNotHeld) {
            RemoveHeldTree(held, top, facts, steps.handles, platform, HeldRemoval::kEverything);
            steps.handles.close(steps.handles.context, held);
        }
        if (steps.TopGone()) return true;
        if (!steps.WaitToLookAgain()) return false;
        held = steps.HoldTop(&facts);
    }
}
