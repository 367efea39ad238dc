#include "script_run.h"

#include "files/files.h"
#include "process/process.h"

bool RunScriptToItsEnd(const AnsiText& path, const AnsiText& script) {
    HeldFile held;
    if (!WriteHeldFile(path, TextToBytes(script), &held)) return false;
    const bool ran = RunBatchScript(path, true);
    held.Release();
    DeletePlainFile(path);
    return ran;
}
