// First stage: the uninstaller cannot remove the folder it runs from, so it
// copies itself to the temporary folder and starts the copy there.
#pragma once

// Copies the running executable to the temporary folder as "卸载.exe" and
// starts the copy with the run directory as its one argument. On failure it
// says so in a box. Ends the process either way.
[[noreturn]] void RelocateAndRestart();

// True when this run is that copy: "卸载.exe" directly in the temporary
// folder, both compared in their long forms.
bool RunsAsRelocatedCopy();
