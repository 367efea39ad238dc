// Removing a folder tree through a hidden, time-stamped batch script in the
// temporary folder, around which the links inside are removed before it and
// what it could not reach after it.
#pragma once

#include "folder_plan.h"
#include "text/ansi_text.h"

// Removes the folder and everything in it, and returns when the script has
// ended and what it left has been removed. Does nothing unless
// WillRemoveFolder.
void RemoveFolder(const JudgedFolder& folder);

// The stamp that names a script: seconds since 1970-01-01 08:00:00 local
// calendar time, then three digits of milliseconds.
AnsiText MakeStamp();
