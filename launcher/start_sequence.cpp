#include "start_sequence.h"

#include "process/process.h"

AnsiText StartScriptCommand(const AnsiText& runDirectory) {
    // Without a run directory no script is ours: "\start.bat" would be the
    // drive root's.
    if (runDirectory.empty()) return AnsiText();
    // Quoted, so a folder with spaces still names only our own script.
    return "\"" + runDirectory + "\\" + kStartScriptName + "\"";
}

void StartSequence() {
    // Neither result matters: without a server the browser shows its own
    // error page, which is all the user can be told.
    AnsiText command = StartScriptCommand(GetRunDirectory());
    if (!command.empty()) RunProgram(command, false);
    SleepMs(kServerStartPauseMs);
    AnsiText noParameters;
    // The browser the shell may start runs in the system folder, not in ours:
    // while it ran, the installation folder would be in use and could not be
    // uninstalled. The script above keeps our folder as its own.
    ShellOpenIn(kStartPage, &noParameters, kShellShowNormal, GetSystemFolder());
    EndProgram();
}
