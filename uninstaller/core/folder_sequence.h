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
// folder is gone. The uninstall makes the first two steps of both folders
// before anything goes (HoldAndWriteScript) and the rest of each after.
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

// The steps of a folder's removal that can still be refused while nothing
// has gone: holds the top and writes the script. The held top, or kNotHeld,
// with nothing held and no script kept, when either is refused; the run can
// then stop with everything in place.
template <class Steps>
HeldEntry HoldAndWriteScript(Steps& steps, EntryFacts* facts) {
    const HeldEntry held = steps.HoldTop(facts);
    if (held == kNotHeld) return kNotHeld;
    // The script first: one that cannot be written leaves the links too.
    if (steps.WriteScript()) return held;
    steps.handles.close(steps.handles.context, held);
    return kNotHeld;
}

// The rest, once HoldAndWriteScript has held `held` (which reported
// `facts`): removes the links inside, runs the script and finishes through
// handles. True when the folder is gone.
template <class Steps>
bool FinishFolderRemoval(HeldEntry held, const WideText& top, const EntryFacts& facts, Steps& steps,
                         const RemovalPlatform& platform) {
    const bool ready = RemoveHeldTree(held, top, facts, steps.handles, platform, HeldRemoval::kLinksOnly) &&
                       steps.RunScript();
    if (!ready) {
        steps.handles.close(steps.handles.context, held);
        return false;
    }
    // What is left, and the top, which is let go after each pass (where a
    // deletion waits for the last handle, this is it) and held anew for the
    // next look.
    EntryFacts topFacts = facts;
    for (;;) {
        if (held != kNotHeld) {
            RemoveHeldTree(held, top, topFacts, steps.handles, platform, HeldRemoval::kEverything);
            steps.handles.close(steps.handles.context, held);
        }
        if (steps.TopGone()) return true;
        if (!steps.WaitToLookAgain()) return false;
        held = steps.HoldTop(&topFacts);
    }
}

// Both in a row, for a folder removed on its own.
template <class Steps>
bool RemoveFolderInSteps(const WideText& top, Steps& steps, const RemovalPlatform& platform) {
    EntryFacts facts;
    const HeldEntry held = HoldAndWriteScript(steps, &facts);
    return held != kNotHeld && FinishFolderRemoval(held, top, facts, steps, platform);
}
