#include "start_sequence.h"

#include "process/process.h"

AnsiText StartScriptCommand(const AnsiText& runDirectory) {
    // Quoted, so a folder with spaces still names only our own script.
    return "\"" + runDirectory + "\\" + kStartScriptName + "\"";
}

void StartSequence() {
    // Neither result matters: without a server the browser shows its own
    // error page, which is all the user can be told.
    RunProgram(StartScriptCommand(GetRunDirectory()), false);
    SleepMs(kServerStartPauseMs);
    AnsiText noParameters;
    ShellOpen(kStartPage, &noParameters, 0);
    EndProgram();
}
