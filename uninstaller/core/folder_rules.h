// Which folders the uninstaller may remove with everything in them. The
// manifest's paths come from outside: a folder that no installation can be
// (a drive root, the Windows folder, the user's profile, ...) is left alone.
#pragma once

#include <vector>

#include "text/ansi_text.h"

enum class FolderVerdict {
    kRemovable,
    kNotFullPath,   // not "X:\..." nor "\\server\share\...", or with an element of
                    // dots and spaces only ("." and ".." among them)
    kSpaceOrDotAtEnd,  // an element ends in a space or a dot even in the full path
                       // the system opens (one before a backslash, which it keeps):
                       // the \\?\ form and the other calls would name different
                       // folders
    kUnsafeText,    // cannot be written into a batch script safely
    kRoot,          // a drive root or a share root
    kAlias,         // another name that no installation needs: a stream (a ':'
                    // after the drive's), an administrative share ("X$",
                    // "ADMIN$", "IPC$", "PRINT$"), or a share of this
                    // computer's own
    kProtected,     // a protected folder itself, or a folder that holds one
    kLink,          // a symbolic link, junction or mount point: never followed
    kUnresolved,    // what the system resolves it to could not be read whole,
                    // or is no drive or share path
};

// What the uninstaller must never remove, nor reach by another name.
struct RemovalGuard {
    // Folders that must never be removed, nor any folder that holds one, each
    // as the system reports it and as it resolves (empty entries are
    // ignored). One that lies in a profile (a user's own known folder)
    // protects the same place in every profile beside it too: an elevated
    // uninstaller often runs as another user than the one whose files it
    // would reach.
    TextList protectedFolders;
    // This computer's own names, besides "localhost" and the loopback
    // addresses.
    TextList machineNames;
    // Folders protected with everything inside them (the Windows folder).
    TextList protectedTrees;
    // Folders that hold the users' profiles ("C:\Users"): each profile in
    // them is protected, and in each profile every place of
    // StandardProfilePlaces() and of a protected folder in a profile, with
    // the folders that hold one.
    TextList profileFolders;
    // Profiles that the system lists, wherever they lie (another user's
    // on D:\, one outside the folder of profiles): each is protected, with
    // the folders that hold it, and in it every place of
    // StandardProfilePlaces() and the OneDrive folders at its top.
    TextList profiles;
    // False when what the guard protects could not be read whole (the
    // system's list of the folders it knows by name, the Windows folder, the
    // list of profiles or a user's folders, a path that could not be
    // converted to the code page):
    // what it would protect is unknown, so no folder may go, and since the
    // run is refused before anything goes, nothing else goes either.
    bool complete = true;
};

// Places of a profile, relative to it, protected in every profile whether
// or not they exist there or the system reports them: the folders of the
// user's own files and settings, the user's own folder of programs, and
// every per-user folder the system knows by name at its default place. The
// uninstaller's floor and the build machine's check both judge by it.
TextList StandardProfilePlaces();

// True for the name of a folder that OneDrive syncs at the top of a
// profile: "OneDrive" and each business one, "OneDrive - <organisation>".
bool IsOneDriveFolderName(const AnsiText& name);

// `value`, a user's folder as the user's own registry spells it, with each
// "%USERPROFILE%" (any case) replaced by `profile`: the folders of another
// user's hive belong to that user's profile, not to the running user's.
// Other variables are left for the system to expand.
template <typename Text>
Text WithProfileFolder(const Text& value, const Text& profile) {
    static const char kName[] = "%USERPROFILE%";
    constexpr size_t kLength = sizeof kName - 1;
    auto matchesAt = [&](size_t pos) {
        for (size_t i = 0; i < kLength; ++i) {
            auto unit = value[pos + i];
            if (unit >= 'a' && unit <= 'z') unit = static_cast<decltype(unit)>(unit - 'a' + 'A');
            if (unit != static_cast<decltype(unit)>(kName[i])) return false;
        }
        return true;
    };
    Text result;
    for (size_t pos = 0; pos < value.size();) {
        if (pos + kLength <= value.size() && matchesAt(pos)) {
            result += profile;
            pos += kLength;
        } else {
            result += value[pos++];
        }
    }
    return result;
}

// True for a code page that spells every character (UTF-8, GB18030): the
// system refuses the flags and the default character that keep a text in
// any other code page from taking look-alikes, and such a text needs none.
bool SpellsEveryCharacter(unsigned codePage);

// A drive's persistent mapping as its user's registry keeps it: the drive
// letter and the share ("\\server\share\folder").
struct DriveMapping {
    char letter;
    AnsiText remotePath;
};

// `path` ("X:\...") as each mapping of its drive spells it on the share,
// read without the server being asked: a drive mapped in another logon
// session (the user's, seen from an elevated run) is not this session's.
// Empty for a path on no mapped drive, and for a mapping to no share.
TextList ShareFormsOf(const AnsiText& path, const std::vector<DriveMapping>& mappings);

// The share that a link's stored target names: a symbolic link's
// substitute name "\??\UNC\server\share\folder" gives
// "\\server\share\folder". Empty for every other target (a local one,
// which may be resolved through).
AnsiText ShareOfLinkTarget(const AnsiText& substituteName);

// True when `folder`, the one above a profile, may be taken as a folder of
// profiles: a folder, not a drive root nor a share root (a profile directly
// under one would make every folder there a profile).
bool CanHoldProfiles(const AnsiText& folder);

// True when a path on the drive whose device is `driveDevice` (the target
// of its DOS device name, "\Device\HarddiskVolume3") may be resolved by
// the guard with file-system calls: a local volume, never a network
// redirector's drive, whose server may not answer. A subst drive is judged
// by the device it ends at; empty: not read.
bool IsLocalDevice(const AnsiText& driveDevice);

// The share that a network drive stands for, from the target of the
// drive's own DOS device name: a redirector's "\Device\LanmanRedirector\;Z:
// 0000000000012345\server\share" gives "\\server\share". Read from the
// name alone, so that a known folder on a mapped drive is also protected as
// its share spells it without the server being asked. Empty for a local
// device and for a name with no logon element or no share after it.
AnsiText ShareOfDriveDevice(const AnsiText& driveDevice);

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

// True when `server` (the first element of a share path) names this
// computer: "localhost", an IPv4 loopback address in any form a lenient
// address parser reads (127.0.0.1, 127.1, 0x7f.1, 2130706433), ::1 or an
// IPv4-mapped loopback address written as an IPv6 literal name
// ("0--1.ipv6-literal.net"), or one of `machineNames`. Compared without
// case, trailing dots dropped.
bool IsThisMachine(const AnsiText& server, const TextList& machineNames);

// The verdict for removing `path` recursively, judged on its text. A folder
// equal to a protected one, or one that holds one of them, is protected; so
// is every folder inside a protected tree, and in a folder of profiles each
// profile, each of its places, and each folder that holds one of them.
// "X:" alone counts as the root it becomes once the script adds its
// backslash.
FolderVerdict CheckFolderForRemoval(const AnsiText& path, const RemovalGuard& guard);

// `path` without its trailing backslashes; a drive root keeps its own
// ("X:\"). The second byte of a double-byte character is no backslash.
AnsiText WithoutTrailingBackslashes(const AnsiText& path);

// GetFinalPathNameByHandle's "\\?\X:\..." as "X:\...", and its
// "\\?\UNC\server\share..." as "\\server\share..."; the empty text for every
// other form (a volume GUID, a device, an NT name).
AnsiText PathFromFinalPath(const AnsiText& finalPath);

// The file system's values that the link rule reads.
constexpr unsigned long kNoAttributes = 0xFFFFFFFF;            // the attributes could not be read
constexpr unsigned long kReparsePointAttribute = 0x400;        // FILE_ATTRIBUTE_REPARSE_POINT
constexpr unsigned long kNameSurrogateTag = 0x20000000;        // the tag's name-surrogate bit
constexpr unsigned long kSymbolicLinkTag = 0xA000000C;         // IO_REPARSE_TAG_SYMLINK
constexpr unsigned long kMountPointTag = 0xA0000003;           // IO_REPARSE_TAG_MOUNT_POINT

// True for a reparse point whose tag says that it stands for another place
// (the name-surrogate bit: symbolic links, junctions and mount points among
// them), and for one whose tag was not reported (0, a value no reparse point
// has: Wine reports none). Other reparse points, cloud placeholders among
// them, are ordinary folders.
bool IsLinkOrJunction(unsigned long attributes, unsigned long reparseTag);

// What the system reports about a folder named for removal.
struct FolderFacts {
    AnsiText longFullPath;                     // its full path in long form; empty: not read whole
    unsigned long attributes = kNoAttributes;  // of that path without a trailing backslash
    unsigned long reparseTag = 0;              // from a directory search; 0: none reported
    AnsiText finalPath;                        // GetFinalPathNameByHandle's text, links followed;
                                               // empty: could not be opened or read whole
};

// The verdict for removing `path`, as written and as the system resolves it:
// the text, its long full path and its final path (mapped back to a drive or
// share path) must each pass CheckFolderForRemoval, and the folder must be no
// link. Whatever could not be read leaves it alone: the unresolved text is
// never judged in place of the resolved one.
FolderVerdict CheckFolderWithFacts(const AnsiText& path, const FolderFacts& facts, const RemovalGuard& guard);

// What a manifest line names once the system has made it the one full path
// it opens (GetFullPathNameW's: '/' read as '\', "." and ".." resolved,
// trailing dots and spaces of elements dropped), which every later step
// takes in place of the line.
enum class LinePath {
    kUsable,
    kNoFullPath,       // the line itself is none (relative, "%PUBLIC%\...", "\app", "C:app",
                       // "\\?\..."): never resolved against the current folder or drive
    kUnresolved,       // the system made no full path of it (could not, or in no text of code
                       // page 936), a device ("\\.\CON"), or one with an element of dots
                       // and spaces only (Wine gives "..." back as "..")
    kSpaceOrDotAtEnd,  // an element of the full path still ends in a space or a dot
    kNamesFolder,      // a file line whose full path ends in a backslash: a folder
};

// The full path that GetFullPathNameW gives for `line`, worked out from its
// text alone, for a line that is a full path by its own text (IsFullPath):
// '/' read as '\', repeated separators folded, "." and ".." resolved (".."
// never rises above "X:\" nor above "\\server\share"), one trailing dot
// dropped from each element before a separator and, where the path does not
// end in one, every trailing dot and space of its last element. A drive
// path whose last element names a device ("CON", "nul.txt", "COM1 ") gives
// "\\.\<device>", as the system does before Windows 11. Empty for every
// other line and for bytes that make no code page 936 character. The build
// machine's check judges by it what the uninstaller judges by the system's
// answer.
AnsiText LexicalFullPath(const AnsiText& line);

// The verdict on `fullPath`, what the system made of `line` (empty where it
// made nothing); `fileLine` for line 3, which names a file.
LinePath JudgeLinePath(const AnsiText& line, const AnsiText& fullPath, bool fileLine);

// The verdict on a folder line before anything of what is there is read:
// its own text must be a full path that a batch script can hold, and the
// full path the system opens for it (`fullPath`, as JudgeLinePath takes it)
// must pass CheckFolderForRemoval. "X:" alone is a root, never the current
// folder of that drive.
FolderVerdict CheckFolderLine(const AnsiText& line, const AnsiText& fullPath, const RemovalGuard& guard);

// Where the removal of a folder starts, judged removable at `longFullPath`
// with the final path `resolvedPath` (PathFromFinalPath's form): the long
// full path where both name the same place by the same names (compared as
// ComparablePath), which keeps the script's text as it always was;
// otherwise, where a link or a substituted or mapped drive lies above it,
// the resolved path, so that nothing re-pointed during the run can lead the
// script or the walk elsewhere.
AnsiText RemovalTopOf(const AnsiText& longFullPath, const AnsiText& resolvedPath);
