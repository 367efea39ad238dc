// Running the uninstaller's batch scripts. They lie in the user's temporary
// folder, where any program of that user can write, and the uninstaller
// usually runs elevated: each script is held, shared with readers only, from
// its writing until the interpreter has ended, so what runs is what was
// written.
#pragma once

#include "files/files.h"
#include "text/ansi_text.h"

// A script this run has written, held from its writing; deleted when it is
// let go (its own attempt to delete itself fails while it is held).
class HeldScript {
public:
    HeldScript() = default;
    ~HeldScript() { Discard(); }
    HeldScript(const HeldScript&) = delete;
    HeldScript& operator=(const HeldScript&) = delete;
    // Lets go of a script not run, and deletes it.
    void Discard();

private:
    friend bool WriteHeldScript(const AnsiText& path, const AnsiText& script, HeldScript* held);
    friend bool RunHeldScript(HeldScript* held);
    AnsiText path_;
    HeldFile file_;
};

// Writes `script` to `path` and holds it in `held`; false, with nothing
// held, when it could not be written and held as written.
bool WriteHeldScript(const AnsiText& path, const AnsiText& script, HeldScript* held);

// Runs the held script through the system's interpreter (RunBatchScript,
// hidden), waits until it has ended, and then lets it go and deletes it.
// False, with nothing run, when nothing is held or the interpreter could not
// be started.
bool RunHeldScript(HeldScript* held);
