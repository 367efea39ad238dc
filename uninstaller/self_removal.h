// The relocated copy cannot delete its own running file, so it leaves that to
// a small script for the system's script host.
#pragma once

// For the relocated copy (RunsAsRelocatedCopy): writes a fresh hidden
// "tem.vbs" next to the executable, starts it and ends the process. The
// script waits a second, deletes the executable, then itself. Where that
// script cannot run (no VBScript engine, nothing registered for ".vbs"), a
// hidden batch script "tem.bat" beside the executable does the same; where
// the shell reports a failure that may have come after the host started, the
// batch script leaves both files to the host for a while first. Any other
// run just ends.
[[noreturn]] void RemoveSelf();
