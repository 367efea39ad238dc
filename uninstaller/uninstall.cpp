#include "uninstall.h"

#include "files/files.h"
#include "files_in_use.h"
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

// A removal that cannot finish would still delete the rest, the manifest and
// the installed uninstaller with it: the single file is judged as an entry
// of the folders is.
bool AnythingInUse(JudgedLines* lines) {
    return SingleFileInUse(lines->single.path) || FolderHoldsEntryInUse(&lines->second) ||
           FolderHoldsEntryInUse(&lines->program);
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
    // Checked, and both tops held and both scripts written, before anything
    // goes, so a refused run leaves all of it; a guard that could not be read
    // refuses both folders, and line 3 stays with them.
    FolderRemoval second, program;
    // Then every entry of both folders held, and, after the unpin, marked:
    // all of it goes, or none of it does.
    bool ready = lines.guardComplete && !AnythingInUse(&lines) &&
                 MakeRemovalReady(lines.second, nullptr, &second) &&
                 MakeRemovalReady(lines.program, &second, &program) && HoldEveryEntry(&second, program) &&
                 HoldEveryEntry(&program, second);
    if (ready) {
        // Fails on current Windows for every program; it is not a reason to stop.
        UnpinFromTaskbar(manifest.programFolder + "\\", manifest.programFileName);
        ready = MarkEveryEntry(&second, &program);
    }
    if (!ready) {
        second.LetGo();
        program.LetGo();
        ShowMessage(kTextUninstallFailed, kStyleWarningOk, kTitleNotice);
        RemoveSelf();
    }
    if (WillDeleteFile(lines.single)) DeletePlainFile(lines.single.path);
    FinishRemoval(&second);
    FinishRemoval(&program);
    if (AnythingLeft(lines)) {
        ShowMessage(kTextUninstallFailed, kStyleWarningOk, kTitleNotice);
    } else {
        ShowMessage(kTextUninstallDone, kStyleInfoOk, kTitleFriendly);
    }
    RemoveSelf();
}
