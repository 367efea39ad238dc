// The relocated copy cannot delete its own running file, so it leaves that to
// a small script for the system's script host.
#pragma once

// Writes a fresh hidden "tem.vbs" next to the executable, starts it and ends
// the process. The script waits a second, deletes the executable, then itself.
[[noreturn]] void RemoveSelf();
