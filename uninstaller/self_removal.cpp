#include "self_removal.h"

#include <windows.h>
#include <objbase.h>

#include "files/files.h"
#include "process/apartment_scope.h"
#include "process/process.h"
#include "relocate.h"
#include "removal_scripts.h"
#include "script_host_policy.h"
#include "uninstall_texts.h"

static_assert(kRegistryText == REG_SZ && kRegistryExpandText == REG_EXPAND_SZ && kRegistryNumber == REG_DWORD,
              "the registry's value types");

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

constexpr char kScriptHostSettingsKey[] = "Software\\Microsoft\\Windows Script Host\\Settings";
constexpr char kScriptHostEnabledValue[] = "Enabled";
// Longer than any number or text "Enabled" is read as; a longer value is
// not read, and leaves the host on.
constexpr DWORD kLongestEnabledValue = 64;
// The user's settings are one key, seen alike from both registry views.
constexpr REGSAM kUsersView = 0;
constexpr DWORD kNoOptions = 0;

// True when the value under `root` in the registry view `view` turns the
// script host off. Read only.
bool TurnedOffIn(HKEY root, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kScriptHostSettingsKey, kNoOptions, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
        return false;
    }
    ByteBuffer data(kLongestEnabledValue);
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(data.size());
    const bool read = RegQueryValueExA(key, kScriptHostEnabledValue, nullptr, &type, data.data(), &size) ==
                      ERROR_SUCCESS;
    RegCloseKey(key);
    if (!read) return false;
    data.resize(size);
    return EnabledValueTurnsOff(type, data);
}

// The host's own rule lets the user's value stand unless the machine's
// settings say to ignore it, and a 32-bit process is shown the machine's
// 32-bit settings while the shell may start the 64-bit host: a host turned
// off in any of these places is taken as off, since the batch script does
// the same work wherever the host would have.
bool ScriptHostTurnedOff() {
    return TurnedOffIn(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY) || TurnedOffIn(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY) ||
           TurnedOffIn(HKEY_CURRENT_USER, kUsersView);
}

// A hidden script left from an earlier run (or by someone else) is never
// started as it is: its attributes are cleared so it can be replaced, and only
// a script this run has written, and held since, is started.
bool WriteFreshScript(const AnsiText& path, const AnsiText& script, HeldFile* held) {
    SetAttributes(path, kPlainFileAttributes);
    return WriteHeldFile(path, TextToBytes(script), held);
}

// "tem.vbs" through the script host, as the shell reports the start. Where
// the shell started nothing (or the script could not be written), the script
// goes at once: nothing will ever run it. Where it reports another failure, a
// host may have started on the script all the same and be about to open it,
// or be sleeping before its two deletions: the script stays for the batch
// script, which leaves both files to such a host (StartBatchRemoval), since a
// host that finds either gone shows an error box.
ShellStart StartScriptHostRemoval(const AnsiText& folder) {
    AnsiText scriptPath = folder + kSelfRemovalScriptName;
    HeldFile held;
    ShellStart start = ShellStart::kNothingStarted;
    if (WriteFreshScript(scriptPath, SelfRemovalScript(folder, GetExecutableName()), &held)) {
        SetAttributes(scriptPath, kHiddenAttribute);
        // The host opens its script with no other reader allowed, and this
        // process cannot wait for it: the script is let go just before the
        // start.
        held.Release();
        start = ShellOpenChecked(scriptPath, nullptr, kShellShowNormal);
    }
    if (start == ShellStart::kNothingStarted) {
        SetAttributes(scriptPath, kPlainFileAttributes);
        DeletePlainFile(scriptPath);
    }
    return start;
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
// copy once the copy has ended, then itself. With `hostMayRun`, "tem.vbs" is
// still there for a script host that may have started on it: the batch
// script gives that host its time first, then deletes what it left
// (SelfRemovalBatch). The script stays held until the copy ends, right after
// starting it: held any longer (handed to the interpreter) it could not
// delete itself.
void StartBatchRemoval(const AnsiText& folder, bool hostMayRun) {
    AnsiText scriptPath = folder + kSelfRemovalBatchName;
    const AnsiText hostScript = hostMayRun ? folder + kSelfRemovalScriptName : AnsiText();
    AnsiText script;
    if (!SelfRemovalBatch(folder + GetExecutableName(), hostScript, scriptPath, PingPath(), &script)) return;
    HeldFile held;
    if (!WriteFreshScript(scriptPath, script, &held)) return;
    if (RunBatchScript(scriptPath, false)) EndProgram();
}

}  // namespace

void RemoveSelf() {
    // Any other run (the installed uninstaller started with one argument, a
    // copy somewhere else) is still needed, or is not ours to delete.
    if (!RunsAsRelocatedCopy()) EndProgram();
    AnsiText folder = GetRunDirectory() + "\\";
    if (ScriptHostTurnedOff() || !ScriptEngineAvailable()) {
        StartBatchRemoval(folder, false);
        EndProgram();
    }
    const ShellStart start = StartScriptHostRemoval(folder);
    if (start != ShellStart::kCarriedOut) StartBatchRemoval(folder, start == ShellStart::kFailed);
    EndProgram();
}
