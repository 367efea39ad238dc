// Removing a folder tree through a hidden, time-stamped batch script in the
// temporary folder.
#pragma once

#include "text/ansi_text.h"

// Removes `path` (with or without a trailing backslash) and everything in it,
// and returns when the script has ended. Does nothing for a path that is not
// a folder, that no installation can be (a root, a system or user folder),
// that is a link or resolves to such a folder, that names a folder by
// another name (a stream, a '$' share, this computer as a share), that the
// system cannot resolve, or that cannot be written into a script safely.
void RemoveFolder(const AnsiText& path);

// The stamp that names a script: seconds since 1970-01-01 08:00:00 local
// calendar time, then three digits of milliseconds.
AnsiText MakeStamp();

// True when RemoveFolder would hand `path` to the interpreter.
bool MayRemoveFolder(const AnsiText& path);

// True when RemoveFolder would start a removal of `path`: an existing folder
// that it may remove.
bool WillRemoveFolder(const AnsiText& path);

// True when a folder line names something, but its text alone rules out any
// removal (not a full path, unsafe for a script, a root, another name for a
// folder, a protected folder): what it was meant to name is left, whether or
// not the system finds anything there.
bool RefusedByItsText(const AnsiText& path);
