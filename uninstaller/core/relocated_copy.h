// Which run is the relocated copy: the only run that may delete its own
// executable, since the first stage made it and nothing else needs it.
#pragma once

#include "text/ansi_text.h"

// True when `modulePath`, the running executable's full path, names
// "卸载.exe" directly in `tempFolder` (with or without its trailing
// backslash). Both are taken in the long form the system reports; names are
// compared as the file system compares them (ComparablePath: without case,
// repeated backslashes folded). False for an empty or relative path, and for
// either path holding an element of dots and spaces only ("..", "."), which
// the system would read as a step to another folder.
bool IsRelocatedCopyPath(const AnsiText& modulePath, const AnsiText& tempFolder);

// The name of the stream in which the system notes where a file came from
// ("Zone.Identifier"), of the file `filePath`: the copy carries the
// installed file's over, and with it a second security prompt.
AnsiText ZoneIdentifierStream(const AnsiText& filePath);
