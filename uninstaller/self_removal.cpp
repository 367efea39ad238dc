#include "self_removal.h"

#include <windows.h>
#include <objbase.h>

#include "files/files.h"
#include "process/apartment_scope.h"
#include "process/process.h"
#include "relocate.h"
#include "removal_scripts.h"
#include "uninstall_texts.h"

namespace {

// The engine the script host needs for "tem.vbs". Windows makes it an
// optional feature, so it may be missing while ".vbs" is still registered.
constexpr wchar_t kScriptEngine[] = L"VBScript";

bool ScriptEngineAvailable() {
    ApartmentScope apartment;
    CLSID classId;
    if (FAILED(CLSIDFromProgID(kScriptEngine, &classId))) return false;
    IUnknown* engine = nullptr;
    if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown),
                                reinterpret_cast<void**>(&engine)))) {
        return false;
    }
    engine->Release();
    return true;
}

// A hidden script left from an earlier run (or by someone else) is never
// started as it is: its attributes are cleared so it can be replaced, and only
// a script this run has written is started.
bool WriteFreshScript(const AnsiText& path, const AnsiText& script) {
    SetAttributes(path, 0);
    return WriteFileBytes(path, TextToBytes(script));
}

// "tem.vbs" through the script host; false when it could not be written or
// the shell could not start it (nothing registered for ".vbs").
bool StartScriptHostRemoval(const AnsiText& folder) {
    AnsiText scriptPath = folder + kSelfRemovalScriptName;
    if (WriteFreshScript(scriptPath, SelfRemovalScript(folder, GetExecutableName()))) {
        SetAttributes(scriptPath, 2);
        if (ShellOpenChecked(scriptPath, nullptr, 0)) return true;
    }
    // Nothing will ever run it.
    SetAttributes(scriptPath, 0);
    DeletePlainFile(scriptPath);
    return false;
}

// The system's own ping, by its full path: a "ping" in the current directory
// (the temporary folder) must not be run instead.
AnsiText PingPath() {
    char folder[MAX_PATH + 1];
    UINT n = GetSystemDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) return AnsiText();
    return AnsiText(folder, n) + "\\ping.exe";
}

// "tem.bat" beside the copy, run hidden and not waited for; it deletes the
// copy once the copy has ended, then itself.
void StartBatchRemoval(const AnsiText& folder) {
    AnsiText scriptPath = folder + kSelfRemovalBatchName;
    AnsiText script;
    if (!SelfRemovalBatch(folder + GetExecutableName(), scriptPath, PingPath(), &script)) return;
    if (!WriteFreshScript(scriptPath, script)) return;
    RunProgram("\"" + scriptPath + "\"", false, kShowHidden);
}

}  // namespace

void RemoveSelf() {
    // Any other run (the installed uninstaller started with one argument, a
    // copy somewhere else) is still needed, or is not ours to delete.
    if (!RunsAsRelocatedCopy()) EndProgram();
    AnsiText folder = GetRunDirectory() + "\\";
    if (!ScriptEngineAvailable() || !StartScriptHostRemoval(folder)) StartBatchRemoval(folder);
    EndProgram();
}
