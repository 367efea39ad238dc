// The four-line manifest "Uninstall.dat" that the installer leaves in the
// installation folder.
#pragma once

#include "text/ansi_text.h"

struct UninstallManifest {
    AnsiText programFolder;    // line 1: holds the program; removed last
    AnsiText secondFolder;     // line 2: removed before the program folder
    AnsiText singleFile;       // line 3: deleted on its own
    AnsiText programFileName;  // line 4: the program's file inside programFolder
};

// Reads the manifest's bytes: text up to the first zero byte, split at CR LF.
// False unless that gives exactly four lines (a final CR LF is allowed).
bool ParseManifest(const ByteBuffer& bytes, UninstallManifest* manifest);

// The name shown in the confirmation: the program's file name without its
// last four bytes (".exe"); empty for four bytes or fewer.
AnsiText ConfirmationName(const AnsiText& programFileName);

// "是否需要卸载 " + name + " 全部文件？"
AnsiText ConfirmationText(const AnsiText& programFileName);
