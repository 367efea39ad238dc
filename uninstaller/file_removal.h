// The deletion of line 3, the single file, in the one pass with the
// folders' entries: checked as an entry of theirs is, held from then on,
// marked with them and deleted as its handle closes.
#pragma once

#include "folder_plan.h"
#include "folder_removal.h"
#include "handle_removal.h"

struct FileRemoval {
    HandleCalls handles;  // the held walk's, on the file's platform
    HeldTree held;        // the file alone, once held

    FileRemoval() = default;
    FileRemoval(const FileRemoval&) = delete;
    FileRemoval& operator=(const FileRemoval&) = delete;
    ~FileRemoval() { LetGo(); }
    // Closes the file if it is still held, its mark taken back first.
    void LetGo();
};

// Checks `file` as an entry of the folders is checked (CheckSingleFile) and
// holds it for its deletion. False when it is in use, or cannot be held
// once checked: nothing may go then. True when it is held, and when it need
// not be: no usable line, nothing there, a folder, a lasting denial (it then
// stays while the rest goes), or a file inside a folder that either removal
// holds, whose pass checks and holds it.
bool HoldSingleFile(const JudgedFile& file, const FolderRemoval& first, const FolderRemoval& second,
                    FileRemoval* removal);

// The held file as the one pass marks it.
HeldPart HeldPartOf(FileRemoval* removal);

// Deletes the file: closes the held handle, which deletes it, and deletes
// by its path what was not held.
void FinishFileRemoval(const JudgedFile& file, FileRemoval* removal);
