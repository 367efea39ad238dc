// Which folders the uninstaller may remove with everything in them. The
// manifest's paths come from outside: a folder that no installation can be
// (a drive root, the Windows folder, the user's profile, ...) is left alone.
#pragma once

#include "text/ansi_text.h"

enum class FolderVerdict {
    kRemovable,
    kNotFullPath,   // not "X:\..." nor "\\server\share\...", or with an element of
                    // dots and spaces only ("." and ".." among them)
    kUnsafeText,    // cannot be written into a batch script safely
    kRoot,          // a drive root or a share root
    kProtected,     // a protected folder itself, or a folder that holds one
};

// True for "X:\..." with an ASCII drive letter, and for "\\server\share..."
// (device paths such as "\\?\" and "\\.\" are not full paths here).
bool IsFullPath(const AnsiText& path);

// A path reduced for comparison: '/' read as '\', repeated backslashes
// folded, trailing dots and spaces of each element dropped (as the system
// drops them), no trailing backslash, ASCII letters lower-cased (never the
// second byte of a double-byte character). The double-byte full-width Latin,
// Greek and Cyrillic letters and Roman numerals are lower-cased as whole
// characters too, since the file system compares them without case.
AnsiText ComparablePath(const AnsiText& path);

// The verdict for removing `path` recursively, given the folders that must
// never be removed (each as the system reports it; empty entries are
// ignored). A folder equal to one of them, or one that holds one of them, is
// protected. "X:" alone counts as the root it becomes once the script adds
// its backslash.
FolderVerdict CheckFolderForRemoval(const AnsiText& path, const TextList& protectedFolders);
