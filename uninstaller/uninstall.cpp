#include "uninstall.h"

#include "files/files.h"
#include "file_removal.h"
#include "folder_plan.h"
#include "folder_removal.h"
#include "manifest.h"
#include "message/message_box.h"
#include "removal_guard.h"
#include "self_removal.h"
#include "taskbar_unpin.h"
#include "uninstall_texts.h"

namespace {

// The run's verdict on the three path lines, made once: each as the one
// full path the system opens for it.
struct JudgedLines {
    JudgedFolder second;
    JudgedFolder program;
    JudgedFile single;
    bool guardComplete;  // false: every folder line is refused
};

JudgedLines JudgeLines(const UninstallManifest& manifest) {
    const RemovalGuard guard = ReadRemovalGuard();
    return JudgedLines{JudgeFolder(manifest.secondFolder, guard), JudgeFolder(manifest.programFolder, guard),
                       JudgeSingleFile(manifest.singleFile), guard.complete};
}

bool AnythingLeft(const JudgedLines& lines) {
    return FileLeft(lines.single) || FolderLeft(lines.second) || FolderLeft(lines.program);
}

}  // namespace

void RunUninstall(const AnsiText& installFolder) {
    AnsiText manifestPath = installFolder + "\\" + kManifestFileName;
    if (!FileExists(manifestPath)) {
        ShowMessage(kTextManifestMissing, kStyleWarningOk, kTitleError);
        RemoveSelf();
    }
    UninstallManifest manifest;
    if (!ParseManifest(ReadFileBytes(manifestPath), &manifest)) {
        ShowMessage(kTextManifestDamaged, kStyleWarningOk, kTitleError);
        RemoveSelf();
    }
    // Closing the box counts as Cancel; a box that cannot be shown as OK.
    if (ShowMessage(ConfirmationText(manifest.programFileName), kStyleQuestionOkCancel,
                    kTitleFriendly) == kResultCancel) {
        RemoveSelf();
    }
    JudgedLines lines = JudgeLines(manifest);
    // Before anything goes: both tops held and both scripts written, then
    // every entry of both folders and line 3 opened once as the removal opens
    // it (which is the check for entries in use) and held, and, after the
    // unpin, marked. All of it goes, or none of it does: any refusal lets
    // everything go with everything in place. A guard that could not be read
    // refuses both folders, and line 3 stays with them.
    FolderRemoval second, program;
    FileRemoval single;
    PlaceRemovals(lines.second, lines.program, &second, &program);
    bool ready = lines.guardComplete && MakeRemovalReady(&second, program) && MakeRemovalReady(&program, second) &&
                 HoldEveryEntry(&second) && HoldEveryEntry(&program) &&
                 HoldSingleFile(lines.single, second, program, &single);
    if (ready) {
        // Fails on current Windows for every program; it is not a reason to stop.
        UnpinFromTaskbar(manifest.programFolder + "\\", manifest.programFileName);
        ready = MarkHeldParts({HeldPartOf(&single), HeldPartOf(&second), HeldPartOf(&program)});
    }
    if (!ready) {
        single.LetGo();
        second.LetGo();
        program.LetGo();
        ShowMessage(kTextUninstallFailed, kStyleWarningOk, kTitleNotice);
        RemoveSelf();
    }
    FinishFileRemoval(lines.single, &single);
    FinishRemovals(&second, &program);
    if (AnythingLeft(lines)) {
        ShowMessage(kTextUninstallFailed, kStyleWarningOk, kTitleNotice);
    } else {
        ShowMessage(kTextUninstallDone, kStyleInfoOk, kTitleFriendly);
    }
    RemoveSelf();
}
