// File operations on full paths given as ANSI texts (Win32).
#pragma once

#include "text/ansi_text.h"

// Whole contents, sharing the file with other readers only. Empty when the
// path is empty, the file cannot be opened, is empty, is 2 GiB or larger, or
// the read fails.
ByteBuffer ReadFileBytes(const AnsiText& path);

// Creates or replaces the file with normal attributes. False, with the old
// file left as it was, for an empty path and for an existing read-only,
// hidden or system file (refused on Windows; checked here too so the rule
// holds wherever the programs run).
bool WriteFileBytes(const AnsiText& path, const ByteBuffer& bytes);

// A file kept open for reading and shared with other readers only: while it
// is held no program can write, rename or delete it. Closed when it goes or
// is released.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return handle_ != nullptr; }
    void Release();

private:
    friend bool HoldUnchangedFile(const AnsiText& path, const ByteBuffer& bytes, HeldFile* file);
    void* handle_ = nullptr;  // the system's file handle
};

// Opens the file at `path` and holds it in `file` once it is seen to hold
// exactly `bytes`: whatever another program did to it before (replaced it,
// changed it, kept it open for writing) makes this false, with nothing held.
// A reader that shares reading with others (as the command interpreter and
// the program loader do) can still open a held file.
bool HoldUnchangedFile(const AnsiText& path, const ByteBuffer& bytes, HeldFile* file);

// WriteFileBytes, then HoldUnchangedFile: a handle that may write cannot be
// shared with readers only, so the written file is opened again, and what it
// then holds is what a reader gets.
bool WriteHeldFile(const AnsiText& path, const ByteBuffer& bytes, HeldFile* file);

// True when a directory search for `path` finds an entry (directories count;
// wildcards in the last element match).
bool FileExists(const AnsiText& path);

// True when the system says that nothing is at `path` (taken literally): no
// such file or path, or a name that cannot be one, and the path's drive or
// share root answers; also for the empty path. A missing drive or medium, an
// unreachable share and any other failure to read its attributes (a path too
// long, access denied, a sharing violation) say nothing of what is there:
// false.
bool PathIsGone(const AnsiText& path);

// What the system resolves an existing file or folder to, links followed:
// GetFinalPathNameByHandle's text ("\\?\C:\..."), read whole. Empty when it
// cannot be opened or its name not read. On a volume that the mount
// manager does not know (a RAM disk, a user-mode file system), which
// refuses the drive-letter form, the device form is mapped to its drive
// through ReadDriveDevices and given in the same "\\?\X:\..." form.
AnsiText GetFinalPath(const AnsiText& path);

// For each drive letter from A on, the target of its DOS device name
// ("\Device\HarddiskVolume3", a subst drive's "\??\C:\folder"), or empty.
// Asked of the object manager only: no drive or server is reached.
TextList ReadDriveDevices();

// Copies a file over an existing target. False when the copy is refused, also
// for a read-only or hidden target, which Windows refuses.
bool CopyFileOver(const AnsiText& source, const AnsiText& target);

// The attributes SetAttributes is given: none of them (a plain file), or
// hidden alone. The system's values.
constexpr unsigned kPlainFileAttributes = 0;
constexpr unsigned kHiddenAttribute = 0x2;

// True when CopyFileOver could replace `target` now: nothing is there, or a
// file that is neither read-only nor hidden and that another handle does not
// keep from being written (a running program, a reader that shares no
// writing). Opens it for writing and closes it again; writes nothing.
bool CanCopyOver(const AnsiText& target);

// Sets the attributes, masked with read-only, hidden, system and archive.
bool SetAttributes(const AnsiText& path, unsigned attributes);

// Deletes one file, a read-only one too; a file that cannot go keeps its
// attributes.
void DeletePlainFile(const AnsiText& path);

// True when the shell's path test reports a directory.
bool IsDirectory(const AnsiText& path);

// The temporary directory as the system reports it (ending in a backslash),
// read with a limit of 255 bytes; empty when the system cannot report it
// within that.
AnsiText GetTempDirectory();

// The temporary directory read with a limit of 260 bytes, a backslash appended
// if missing; empty when the call fails or the path does not fit.
AnsiText GetTempDirectoryForCopy();

// The long form of an existing path (short 8.3 names expanded), read with a
// buffer that grows until it fits; empty when the system cannot give it.
AnsiText GetLongPath(const AnsiText& path);

// The long form of an existing path, so that "C:\PROGRA~1" is compared as
// "C:\Program Files"; the full path where the long form is not available;
// empty when not even the full path can be read whole.
AnsiText GetLongFullPath(const AnsiText& path);
