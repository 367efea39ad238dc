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
    TakeBackMarks(&tree, steps.handles);
    CloseHeldTree(&tree, steps.handles, false);
    steps.script.Discard();
}

AnsiText MakeStamp() { return StampFromLocalTime(CurrentLocalTime()); }

void PlaceRemovals(const JudgedFolder& first, const JudgedFolder& second, FolderRemoval* firstRemoval,
                   FolderRemoval* secondRemoval) {
    FolderRemoval* removals[] = {firstRemoval, secondRemoval};
    const JudgedFolder* folders[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        if (!WillRemoveFolder(*folders[i])) continue;
        removals[i]->steps.folder = folders[i];
        removals[i]->steps.handles = WideHandleCalls(folders[i]->platform);
    }
    if (!firstRemoval->steps.folder || !secondRemoval->steps.folder) return;
    // Where both name the same folder, the second line's goes with the first's.
    if (IsSameOrBelow(ComparedPath(second), ComparedPath(first))) {
        secondRemoval->afterOther = true;
    } else if (IsSameOrBelow(ComparedPath(first), ComparedPath(second))) {
        firstRemoval->afterOther = true;
    }
}

bool MakeRemovalReady(FolderRemoval* removal, const FolderRemoval& other) {
    FolderSteps& steps = removal->steps;
    if (!steps.folder || removal->afterOther) return true;
    const JudgedFolder& folder = *steps.folder;
    const AnsiText tempFolder = GetTempDirectory();
    if (folder.extendedPath.empty() || tempFolder.empty()) return false;
    // Both scripts are kept at once: the second waits for a stamp of its own.
    AnsiText scriptName = FolderScriptName(MakeStamp());
    while (tempFolder + scriptName == other.steps.scriptPath) {
        Sleep(kNextStampMs);
        scriptName = FolderScriptName(MakeStamp());
    }
    steps.scriptPath = tempFolder + scriptName;
    if (!FolderRemovalScript(folder.path, scriptName, &steps.scriptText)) return false;
    removal->top = HoldAndWriteScript(steps, &removal->topFacts);
    return removal->top != kNotHeld;
}

bool HoldEveryEntry(FolderRemoval* removal) {
    if (removal->top == kNotHeld) return true;  // nothing made ready: nothing of it to hold
    const JudgedFolder& folder = *removal->steps.folder;
    const HeldEntry top = removal->top;
    removal->top = kNotHeld;  // the tree's from here
    UnheldCheck unheldCheck;
    unheldCheck.context = &folder.platform;
    unheldCheck.inUse = [](const void* platform, const UnheldEntry& entry) {
        return UnheldEntryInUse(entry, *static_cast<const RemovalPlatform*>(platform));
    };
    return HoldTree(top, folder.extendedPath, removal->topFacts, removal->steps.handles, folder.platform,
                    HeldEntriesBound(), unheldCheck, &removal->tree);
}

HeldPart HeldPartOf(FolderRemoval* removal) { return HeldPart{&removal->tree, &removal->steps.handles}; }

bool GoesWithRemoval(const FolderRemoval& removal, const WideText& path) {
    const JudgedFolder* folder = removal.steps.folder;
    return folder && (IsSameOrBelow(path, folder->extendedPath) || IsSameOrBelow(path, ComparedPath(*folder)));
}

namespace {

void FinishRemoval(FolderRemoval* removal) {
    FolderSteps& steps = removal->steps;
    if (!steps.folder) return;
    const JudgedFolder& folder = *steps.folder;
    if (removal->afterOther) {
        // The other's removal took it, or left something of it to its own steps.
        removal->afterOther = false;
        if (!IsGone(folder.extendedPath) && MakeRemovalReady(removal, FolderRemoval())) FinishRemoval(removal);
        return;
    }
    if (!removal->tree.nodes.empty()) {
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

}  // namespace

void FinishRemovals(FolderRemoval* first, FolderRemoval* second) {
    FolderRemoval* const inner = first->afterOther ? first : second;
    FinishRemoval(inner == first ? second : first);
    FinishRemoval(inner);
}
