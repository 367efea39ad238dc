#include "file_removal.h"

#include "files/files.h"
#include "files_in_use.h"
#include "wide_files.h"

void FileRemoval::LetGo() {
    TakeBackMarks(&held, handles);
    CloseHeldTree(&held, handles, false);
}

bool HoldSingleFile(const JudgedFile& file, const FolderRemoval& first, const FolderRemoval& second,
                    FileRemoval* removal) {
    if (!WillDeleteFile(file)) return true;
    const WideText path = ExtendedFormOf(file.path);
    // A folder's path is its long form: line 3 is compared in both.
    const WideText longForm = ExtendedFormOf(GetLongPath(file.path));
    for (const WideText* form : {&path, &longForm}) {
        if (GoesWithRemoval(first, *form) || GoesWithRemoval(second, *form)) return true;
    }
    const BlockReason reason = CheckSingleFile(file.path);
    if (reason != BlockReason::kNone || path.empty()) return !SingleFileBlocks(reason);
    removal->handles = WideHandleCalls(PlatformFor(path));
    EntryFacts facts;
    OpenedEntry opened;
    for (int attempt = 1;; ++attempt) {
        opened = removal->handles.openPath(removal->handles.context, path, false, &facts);
        if (opened.outcome != HeldOpen::kBusy || attempt == kProbeTries) break;
        removal->handles.pause(removal->handles.context);
    }
    // In use since the check: nothing may go. Anything else that cannot be
    // opened (nothing there, a drive or share that does not answer) stays,
    // as the check lets it, and the final look reports it.
    if (opened.entry == kNotHeld) return opened.outcome != HeldOpen::kBusy && opened.outcome != HeldOpen::kDenied;
    // Become a folder, which line 3 never deletes: nothing to hold.
    if (facts.attributes != kNoAttributes && (facts.attributes & kDirectoryAttribute) != 0) {
        removal->handles.close(removal->handles.context, opened.entry);
        return true;
    }
    removal->held.nodes.push_back(HeldNode{opened.entry, facts, false, false, false});
    return true;
}

HeldPart HeldPartOf(FileRemoval* removal) { return HeldPart{&removal->held, &removal->handles}; }

void FinishFileRemoval(const JudgedFile& file, FileRemoval* removal) {
    CloseHeldTree(&removal->held, removal->handles, true);
    if (WillDeleteFile(file)) DeletePlainFile(file.path);
}
