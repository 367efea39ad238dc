#include "relocate.h"

#include <windows.h>

#include "files/files.h"
#include "message/message_box.h"
#include "process/process.h"
#include "relocated_copy.h"
#include "uninstall_texts.h"

void RelocateAndRestart() {
    AnsiText source = GetRunDirectory() + "\\" + GetExecutableName();
    // Without a temporary folder the copy would land in the installation
    // folder itself, which the copy then cannot remove: that is a failure too.
    AnsiText tempFolder = GetTempDirectoryForCopy();
    AnsiText target = tempFolder + kRelocatedCopyName;
    // The copy lies where any program of the user can write, and is started
    // with the rights this run was given: from the copying to the start it
    // is held, shared with readers only, and only a copy that is still this
    // program byte for byte is started.
    const ByteBuffer program = ReadFileBytes(source);
    HeldFile heldCopy;
    if (tempFolder.empty() || program.empty() || !CopyFileOver(source, target) ||
        !HoldUnchangedFile(target, program, &heldCopy)) {
        ShowMessage(kTextUninstallFailed, kStyleWarningOk, kTitleNotice);
        EndProgram();
    }
    // The system's copy keeps the source's read-only, hidden and system bits;
    // the copy must be a plain file that its self-removal, and the next first
    // stage, can delete or replace.
    SetAttributes(target, kPlainFileAttributes);
    // The system's copy also keeps the source's zone stream, and with it a
    // second security prompt for a file the user has already chosen to run.
    // Where there is no such stream (or no streams at all) nothing is done.
    DeletePlainFile(ZoneIdentifierStream(target));
    AnsiText installFolder = "\"" + GetRunDirectory() + "\"";
    // The copy's first act is a box asking the user; the system only lets it
    // take the keyboard if the program that had it says so.
    AllowSetForegroundWindow(ASFW_ANY);
    ShellOpen(target, &installFolder, kShellShowNormal);
    EndProgram();
}

bool RunsAsRelocatedCopy() {
    // The long forms: a temporary folder given in short form
    // ("C:\Users\ADMINI~1\...") still holds the copy started by its long path.
    AnsiText modulePath = GetLongPath(GetRunDirectory() + "\\" + GetExecutableName());
    AnsiText tempFolder = GetLongPath(GetTempDirectoryForCopy());
    return IsRelocatedCopyPath(modulePath, tempFolder);
}
