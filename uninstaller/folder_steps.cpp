#include "folder_steps.h"

#include "wide_files.h"

namespace {

// How long a folder still there after its script is looked at again, and
// how often.
constexpr DWORD kSettleMs = 5000;
constexpr DWORD kLookAgainMs = 100;

}  // namespace

// Looked at again and held from here to the end: a top that has become a
// link, or resolves elsewhere, is never handed to the interpreter, and none
// can take its place while it runs.
HeldEntry FolderSteps::HoldTop(EntryFacts* facts) {
    return HoldCheckedFolder(folder->extendedPath, folder->extendedResolved, facts);
}

bool FolderSteps::WriteScript() { return WriteHeldScript(scriptPath, scriptText, &script); }

bool FolderSteps::RunScript() {
    const bool started = RunHeldScript(&script);
    ran = GetTickCount();
    return started;
}

bool FolderSteps::TopGone() { return IsGone(folder->extendedPath); }

bool FolderSteps::WaitToLookAgain() {
    if (GetTickCount() - ran >= kSettleMs) return false;
    Sleep(kLookAgainMs);
    return true;
}
