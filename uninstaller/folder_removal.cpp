#include "folder_removal.h"

#include <windows.h>

#include "files/files.h"
#include "folder_sequence.h"
#include "removal_scripts.h"
#include "script_run.h"
#include "stamp.h"
#include "wide_files.h"

namespace {

// How long a folder still there after its script is looked at again, and
// how often.
constexpr DWORD kSettleMs = 5000;
constexpr DWORD kLookAgainMs = 100;

LocalTime CurrentLocalTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                     now.wMilliseconds};
}

}  // namespace

AnsiText MakeStamp() { return StampFromLocalTime(CurrentLocalTime()); }

void RemoveFolder(const JudgedFolder& folder) {
    if (!WillRemoveFolder(folder) || folder.extendedPath.empty()) return;
    const AnsiText tempFolder = GetTempDirectory();
    if (tempFolder.empty()) return;
    const AnsiText scriptName = FolderScriptName(MakeStamp());
    AnsiText text;
    if (!FolderRemovalScript(folder.path, scriptName, &text)) return;
    // Only a script this run has just written, and held since, is run.
    HeldScript script;
    DWORD ran = 0;  // when the script ended, from which the top has its time to settle
    FolderSteps steps;
    steps.handles = WideHandleCalls(folder.platform);
    // Looked at again and held from here to the end: a top that has become a
    // link, or resolves elsewhere, is never handed to the interpreter, and
    // none can take its place while it runs.
    steps.holdTop = [&folder](EntryFacts* facts) {
        return HoldCheckedFolder(folder.extendedPath, folder.extendedResolved, facts);
    };
    steps.writeScript = [&] { return WriteHeldScript(tempFolder + scriptName, text, &script); };
    steps.runScript = [&] {
        const bool started = RunHeldScript(&script);
        ran = GetTickCount();
        return started;
    };
    steps.topGone = [&folder] { return IsGone(folder.extendedPath); };
    steps.waitToLookAgain = [&ran] {
        if (GetTickCount() - ran >= kSettleMs) return false;
        Sleep(kLookAgainMs);
        return true;
    };
    RemoveFolderInSteps(folder.extendedPath, steps, folder.platform);
}
