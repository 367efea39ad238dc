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

// The run's verdict on both folder lines, made once.
struct JudgedFolders {
    JudgedFolder second;
    JudgedFolder program;
    bool guardComplete;  // false: every folder line is refused
};

JudgedFolders JudgeFolders(const UninstallManifest& manifest) {
    const RemovalGuard guard = ReadRemovalGuard();
    return JudgedFolders{JudgeFolder(manifest.secondFolder, guard), JudgeFolder(manifest.programFolder, guard),
                         guard.complete};
}

bool AnythingLeft(const UninstallManifest& manifest, const JudgedFolders& folders) {
    return !PathIsGone(manifest.singleFile) || FolderLeft(folders.second) || FolderLeft(folders.program);
}

// A removal that cannot finish would still delete the rest, the manifest and
// the installed uninstaller with it: the single file is judged as an entry
// of the folders is.
bool AnythingInUse(const UninstallManifest& manifest, JudgedFolders* folders) {
    return SingleFileInUse(manifest.singleFile) || FolderHoldsEntryInUse(&folders->second) ||
           FolderHoldsEntryInUse(&folders->program);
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
    JudgedFolders folders = JudgeFolders(manifest);
    // Checked, and both tops held and both scripts written, before anything
    // goes, so a refused run leaves all of it; a guard that could not be read
    // refuses both folders, and line 3 stays with them.
    FolderRemoval second, program;
    // Then every entry of both folders held, and, after the unpin, marked:
    // all of it goes, or none of it does.
    bool ready = folders.guardComplete && !AnythingInUse(manifest, &folders) &&
                 MakeRemovalReady(folders.second, nullptr, &second) &&
                 MakeRemovalReady(folders.program, &second, &program) && HoldEveryEntry(&second, program) &&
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
    DeletePlainFile(manifest.singleFile);
    FinishRemoval(&second);
    FinishRemoval(&program);
    if (AnythingLeft(manifest, folders)) {
        ShowMessage(kTextUninstallFailed, kStyleWarningOk, kTitleNotice);
    } else {
        ShowMessage(kTextUninstallDone, kStyleInfoOk, kTitleFriendly);
    }
    RemoveSelf();
}
