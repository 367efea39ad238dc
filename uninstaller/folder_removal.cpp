#include "folder_removal.h"

#include "files/files.h"
#include "files_in_use.h"
#include "folder_sequence.h"
#include "removal_scripts.h"
#include "stamp.h"
#include "wide_files.h"

namespace {

// How long a folder still there after its script is looked at again, and
// how often.
constexpr DWORD kSettleMs = 5000;
constexpr DWORD kLookAgainMs = 100;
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
    if (top != kNotHeld) handles.close(handles.context, top);
    top = kNotHeld;
    if (treeHeld) {
        TakeBackMarks(&tree, handles);
        CloseHeldTree(&tree, handles, false);
    }
    treeHeld = false;
    script.Discard();
}

// Looked at again and held from here to the end: a top that has become a
// link, or resolves elsewhere, is never handed to the interpreter, and none
// can take its place while it runs.
HeldEntry FolderRemoval::HoldTop(EntryFacts* facts) {
    return HoldCheckedFolder(folder->extendedPath, folder->extendedResolved, facts);
}

bool FolderRemoval::WriteScript() { return WriteHeldScript(scriptPath, scriptText, &script); }

bool FolderRemoval::RunScript() {
    const bool started = RunHeldScript(&script);
    ran = GetTickCount();
    return started;
}

bool FolderRemoval::TopGone() { return IsGone(folder->extendedPath); }

bool FolderRemoval::WaitToLookAgain() {
    if (GetTickCount() - ran >= kSettleMs) return false;
    Sleep(kLookAgainMs);
    return true;
}

AnsiText MakeStamp() { return StampFromLocalTime(CurrentLocalTime()); }

bool MakeRemovalReady(const JudgedFolder& folder, const FolderRemoval* other, FolderRemoval* removal) {
    if (!WillRemoveFolder(folder)) return true;
    removal->folder = &folder;
    removal->handles = WideHandleCalls(folder.platform);
    if (other && other->folder && IsSameOrBelow(ComparedPath(folder), ComparedPath(*other->folder))) {
        // Its own hold would stand in the way of the other's removal.
        removal->afterOther = true;
        return true;
    }
    const AnsiText tempFolder = GetTempDirectory();
    if (folder.extendedPath.empty() || tempFolder.empty()) return false;
    // Both scripts are kept at once: the second waits for a stamp of its own.
    AnsiText scriptName = FolderScriptName(MakeStamp());
    while (other && tempFolder + scriptName == other->scriptPath) {
        Sleep(kNextStampMs);
        scriptName = FolderScriptName(MakeStamp());
    }
    removal->scriptPath = tempFolder + scriptName;
    if (!FolderRemovalScript(folder.path, scriptName, &removal->scriptText)) return false;
    removal->top = HoldAndWriteScript(*removal, &removal->topFacts);
    return removal->top != kNotHeld;
}

bool HoldEveryEntry(FolderRemoval* removal, const FolderRemoval& other) {
    if (removal->top == kNotHeld) return true;  // nothing made ready: nothing of it to hold
    const JudgedFolder& folder = *removal->folder;
    if (other.folder && (IsSameOrBelow(ComparedPath(folder), ComparedPath(*other.folder)) ||
                         IsSameOrBelow(ComparedPath(*other.folder), ComparedPath(folder)))) {
        return true;
    }
    const HeldEntry top = removal->top;
    removal->top = kNotHeld;  // the tree's from here
    removal->treeHeld = HoldTree(top, folder.extendedPath, removal->topFacts, removal->handles, folder.platform,
                                 HeldEntriesBound(), &removal->tree);
    return removal->treeHeld && !UnheldEntriesInUse(removal->tree.unheld, folder.platform);
}

bool MarkEveryEntry(FolderRemoval* first, FolderRemoval* second) {
    if (first->treeHeld && !MarkHeldTree(&first->tree, first->handles)) return false;
    if (!second->treeHeld || MarkHeldTree(&second->tree, second->handles)) return true;
    TakeBackMarks(&first->tree, first->handles);
    return false;
}

void FinishRemoval(FolderRemoval* removal) {
    if (!removal->folder) return;
    const JudgedFolder& folder = *removal->folder;
    if (removal->afterOther) {
        removal->afterOther = false;
        if (!IsGone(folder.extendedPath) && MakeRemovalReady(folder, nullptr, removal)) FinishRemoval(removal);
        return;
    }
    if (removal->treeHeld) {
        removal->treeHeld = false;
        CloseHeldTree(&removal->tree, removal->handles, true);
        removal->top = removal->HoldTop(&removal->topFacts);
        if (removal->top == kNotHeld) {
            // Gone, as the pass leaves a folder, or going once a window on it
            // lets go: the script finds nothing to do.
            removal->RunScript();
            while (!removal->TopGone() && removal->WaitToLookAgain()) {
            }
            return;
        }
    }
    if (removal->top == kNotHeld) return;
    const HeldEntry top = removal->top;
    removal->top = kNotHeld;  // the sequence closes it
    FinishFolderRemoval(top, folder.extendedPath, removal->topFacts, *removal, folder.platform);
}
