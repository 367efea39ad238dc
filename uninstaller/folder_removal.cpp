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

// One folder's removal on this system.
struct FolderRemovalSteps {
    const JudgedFolder& folder;
    const AnsiText scriptPath;
    const AnsiText& scriptText;
    const HandleCalls handles;
    HeldScript script;  // only a script this run has just written, and held since, is run
    DWORD ran = 0;      // when the script ended, from which the top has its time to settle

    // Looked at again and held from here to the end: a top that has become
    // a link, or resolves elsewhere, is never handed to the interpreter, and
    // none can take its place while it runs.
    HeldEntry HoldTop(EntryFacts* facts) {
        return HoldCheckedFolder(folder.extendedPath, folder.extendedResolved, facts);
    }
    bool WriteScript() { return WriteHeldScript(scriptPath, scriptText, &script); }
    bool RunScript() {
        const bool started = RunHeldScript(&script);
        ran = GetTickCount();
        return started;
    }
    bool TopGone() { return IsGone(folder.extendedPath); }
    bool WaitToLookAgain() {
        if (GetTickCount() - ran >= kSettleMs) return false;
        Sleep(kLookAgainMs);
        return true;
    }
};

}  // namespace

AnsiText MakeStamp() { return StampFromLocalTime(CurrentLocalTime()); }

void RemoveFolder(const JudgedFolder& folder) {
    if (!WillRemoveFolder(folder) || folder.extendedPath.empty()) return;
    const AnsiText tempFolder = GetTempDirectory();
    if (tempFolder.empty()) return;
    const AnsiText scriptName = FolderScriptName(MakeStamp());
    AnsiText script;
    if (!FolderRemovalScript(folder.path, scriptName, &script)) return;
    FolderRemovalSteps steps{folder, tempFolder + scriptName, script, WideHandleCalls(folder.platform), {}, 0};
    RemoveFolderInSteps(folder.extendedPath, steps, folder.platform);
}
