// The plan of one folder line of the manifest: what the run decided about
// it, made once before anything is removed, which the check for entries in
// use, the removal and the final judgement all go by.
#pragma once

#include "folder_rules.h"
#include "text/ansi_text.h"
#include "tree_check.h"

struct JudgedFolder {
    AnsiText line;                                    // as the manifest gives it
    FolderVerdict verdict = FolderVerdict::kRemovable;  // of an empty line: it names nothing
    AnsiText fullPath;           // the full path the system opens for the line (GetFullPathNameW's),
                                 // which everything after takes in its place; empty where there is none
    bool refusedByText = false;  // the line's text and its full path alone rule out any removal
    bool present = false;        // an existing folder when judged
    AnsiText path;               // its long full path without a trailing backslash, what
                                 // is checked and removed (RemovalTopOf: the resolved path
                                 // where a link lies above it); empty unless removable
    AnsiText resolvedPath;       // where that path resolved when judged (links above it
                                 // followed); the removal holds it only while it still does
    // The same two in the \\?\ form of the wide calls; empty unless removable
    // and readable as code page 936.
    WideText extendedPath;
    WideText extendedResolved;
    RemovalPlatform platform;  // of its volume, once it has an extended path
};

// The verdict on `line`: first on its text and the full path the system
// opens for it (CheckFolderLine), then on what the system reports of that
// path (its long full path, whether it is a link, where it resolves to).
JudgedFolder JudgeFolder(const AnsiText& line, const RemovalGuard& guard);

// True when the folder's removal starts: an existing folder that may
// be removed.
bool WillRemoveFolder(const JudgedFolder& folder);

// True when the folder counts as left, once its removal has run: a removal
// the interpreter could not finish, or a folder left alone as one no
// installation can be, leaves something behind; so does a path the system
// cannot examine, which is not known to be gone. A folder line refused for
// its text never counts as done: a relative line would otherwise be looked
// up beside the copy and found "gone".
bool FolderLeft(const JudgedFolder& folder);

// The plan of line 3, the single file, made once before anything is
// removed: the in-use check probes its path, the deletion deletes it and the
// final judgement looks at it.
struct JudgedFile {
    AnsiText line;                          // as the manifest gives it
    LinePath verdict = LinePath::kUsable;   // of an empty line: it names nothing
    AnsiText path;                          // the full path the system opens for it; empty
                                            // unless the verdict is kUsable
};

JudgedFile JudgeSingleFile(const AnsiText& line);

// True when the file is to be deleted: a line that names a file by a usable
// full path.
bool WillDeleteFile(const JudgedFile& file);

// True when the file counts as left once the deletion has run: a line that
// names no usable full path (relative ones, never looked up beside the copy,
// and a folder's, ending in a backslash, which line 3 never deletes), and a
// path that is not known to be gone. An empty line names nothing.
bool FileLeft(const JudgedFile& file);
