#include "self_removal.h"

#include "files/files.h"
#include "process/process.h"
#include "relocate.h"
#include "removal_scripts.h"
#include "uninstall_texts.h"

void RemoveSelf() {
    // Any other run (the installed uninstaller started with one argument, a
    // copy somewhere else) is still needed, or is not ours to delete.
    if (!RunsAsRelocatedCopy()) EndProgram();
    AnsiText folder = GetRunDirectory() + "\\";
    AnsiText scriptPath = folder + kSelfRemovalScriptName;
    // A hidden script left from an earlier run (or by someone else) is never
    // started as it is: its attributes are cleared so it can be replaced, and
    // only a script this run has written is started.
    SetAttributes(scriptPath, 0);
    AnsiText script = SelfRemovalScript(folder, GetExecutableName());
    if (WriteFileBytes(scriptPath, TextToBytes(script))) {
        SetAttributes(scriptPath, 2);
        ShellOpen(scriptPath, nullptr, 0);
    }
    EndProgram();
}
