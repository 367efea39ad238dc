#include "folder_sequence.h"

namespace {

// Removes what is left below the held top and the top itself, and lets it go
// (where a deletion waits for the last handle, this is it); takes hold of
// the top anew for each further look.
bool Finish(const WideText& top, HeldEntry held, EntryFacts facts, const FolderSteps& steps,
            const RemovalPlatform& platform) {
    for (;;) {
        if (held != kNotHeld) {
            RemoveHeldTree(held, top, facts, steps.handles, platform, HeldRemoval::kEverything);
            steps.handles.close(held);
        }
        if (steps.topGone()) return true;
        if (!steps.waitToLookAgain()) return false;
        held = steps.holdTop(&facts);
    }
}

}  // namespace

bool RemoveFolderInSteps(const WideText& top, const FolderSteps& steps, const RemovalPlatform& platform) {
    EntryFacts facts;
    const HeldEntry held = steps.holdTop(&facts);
    if (held == kNotHeld) return false;
    // The script first: one that cannot be written leaves the links too.
    const bool ready = steps.writeScript() &&
                       RemoveHeldTree(held, top, facts, steps.handles, platform, HeldRemoval::kLinksOnly) &&
                       steps.runScript();
    if (!ready) {
        steps.handles.close(held);
        return false;
    }
    return Finish(top, held, facts, steps, platform);
}
