#include "script_run.h"

#include "process/process.h"

void HeldScript::Discard() {
    if (path_.empty()) return;
    file_.Release();
    DeletePlainFile(path_);
    path_.clear();
}

bool WriteHeldScript(const AnsiText& path, const AnsiText& script, HeldScript* held) {
    held->Discard();
    if (!WriteHeldFile(path, TextToBytes(script), &held->file_)) return false;
    held->path_ = path;
    return true;
}

bool RunHeldScript(HeldScript* held) {
    if (!held->file_.held()) return false;
    const bool ran = RunBatchScript(held->path_, true);
    held->Discard();
    return ran;
}
