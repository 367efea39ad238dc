#include "folder_removal.h"

#include "files/files.h"
#include "files_in_use.h"
#include "folder_sequence.h"
#include "removal_scripts.h"
#include "stamp.h"
#include "wide_files.h"

namespace {

// The wait for the next millisecond's stamp.
constexpr DWORD kNextStampMs = 1;

LocalTime CurrentLocalTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                     now.wMilliseconds};
}

// Where the folder resolved when judged, else as named.
const WideText& ComparedPath(const JudgedFolder& folder) {
    return folder.extendedResolved.empty() ? folder.extendedPath : folder.extendedResolved;
}

}  // namespace

void FolderRemoval::LetGo() {
    if (top != kNotHeld) steps.handles.close(steps.handles.context, top);
    top = kNotHeld;
    if (treeHeld) {
        TakeBackMarks(&tree, steps.handles);
        CloseHeldTree(&tree, steps.handles, false);
    }
    treeHeld = false;
    steps.script.Discard();
}

AnsiText MakeStamp() { return StampFromLocalTime(CurrentLocalTime()); }

bool MakeRemovalReady(const JudgedFolder& folder, const FolderRemoval* other, FolderRemoval* removal) {
    if (!WillRemoveFolder(folder)) return true;
    FolderSteps& steps = removal->steps;
    steps.folder = &folder;
    steps.handles = WideHandleCalls(folder.platform);
    const JudgedFolder* otherFolder = other ? other->steps.folder : nullptr;
    if (otherFolder && IsSameOrBelow(ComparedPath(folder), ComparedPath(*otherFolder))) {
        // Its own hold would stand in the way of the other's removal.
        removal->afterOther = true;
        return true;
    }
    const AnsiText tempFolder = GetTempDirectory();
    if (folder.extendedPath.empty() || tempFolder.empty()) return false;
    // Both scripts are kept at once: the second waits for a stamp of its own.
    AnsiText scriptName = FolderScriptName(MakeStamp());
    while (other && tempFolder + scriptName == other->steps.scriptPath) {
        Sleep(kNextStampMs);
        scriptName = FolderScriptName(MakeStamp());
    }
    steps.scriptPath = tempFolder + scriptName;
    if (!FolderRemovalScript(folder.path, scriptName, &steps.scriptText)) return false;
    removal->top = HoldAndWriteScript(steps, &removal->topFacts);
    return removal->top != kNotHeld;
}

bool HoldEveryEntry(FolderRemoval* removal, const FolderRemoval& other) {
    if (removal->top == kNotHeld) return true;  // nothing made ready: nothing of it to hold
    const JudgedFolder& folder = *removal->steps.folder;
    const JudgedFolder* otherFolder = other.steps.folder;
    if (otherFolder && (IsSameOrBelow(ComparedPath(folder), ComparedPath(*otherFolder)) ||
                        IsSameOrBelow(ComparedPath(*otherFolder), ComparedPath(folder)))) {
        return true;
    }
    const HeldEntry top = removal->top;
    removal->top = kNotHeld;  // the tree's from here
    removal->treeHeld = HoldTree(top, folder.extendedPath, removal->topFacts, removal->steps.handles,
                                 folder.platform, HeldEntriesBound(), &removal->tree);
    return removal->treeHeld && !UnheldEntriesInUse(removal->tree.unheld, folder.platform);
}

bool MarkEveryEntry(FolderRemoval* first, FolderRemoval* second) {
    if (first->treeHeld && !MarkHeldTree(&first->tree, first->steps.handles)) return false;
    if (!second->treeHeld || MarkHeldTree(&second->tree, second->steps.handles)) return true;
    TakeBackMarks(&first->tree, first->steps.handles);
    return false;
}

void FinishRemoval(FolderRemoval* removal) {
    FolderSteps& steps = removal->steps;
    if (!steps.folder) return;
    const JudgedFolder& folder = *steps.folder;
    if (removal->afterOther) {
        removal->afterOther = false;
        if (!IsGone(folder.extendedPath) && MakeRemovalReady(folder, nullptr, removal)) FinishRemoval(removal);
        return;
    }
    if (removal->treeHeld) {
        removal->treeHeld = false;
        CloseHeldTree(&removal->tree, steps.handles, true);
        removal->top = steps.HoldTop(&removal->topFacts);
        if (removal->top == kNotHeld) {
            // Gone, as the pass leaves a folder, or going once a window on it
            // lets go: the script finds nothing to do.
            steps.RunScript();
            while (!steps.TopGone() && steps.WaitToLookAgain()) {
            }
            return;
        }
    }
    if (removal->top == kNotHeld) return;
    const HeldEntry top = removal->top;
    removal->top = kNotHeld;  // the sequence closes it
    FinishFolderRemoval(top, folder.extendedPath, removal->topFacts, steps, folder.platform);
}
