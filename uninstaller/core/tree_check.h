// What decides whether a folder tree can be removed to its end, as plain
// values: which entry blocks the removal and why, given what opening and
// marking it reported; and the walk over the whole tree, against any file
// system that can list a folder and probe an entry. The Win32 layer supplies
// the real calls; the unit tests a fake file system.
#pragma once

#include <string>
#include <vector>

// Paths for the wide calls. Only joined and compared here, never converted.
using WideText = std::wstring;

// What the system the removal runs on does with a deletion.
struct RemovalPlatform {
    // A file deleted while another handle holds it open (sharing everything)
    // keeps its name until that handle closes, so the folder holding it
    // cannot go: classic deletion semantics (no POSIX unlink on the volume),
    // and Wine, whose deletions of the removal's interpreter stay pending.
    bool deletionStaysPending = true;
    // A link or junction can be removed as itself, never touching its
    // target. Not under Wine, which removes or empties the target instead.
    bool removesLinksAsThemselves = false;
};

// What the system reports that decides whether a deleted file's name stays
// while another handle holds it open.
struct DeletionFacts {
    bool underWine = false;
    bool volumeFlagsRead = false;     // the volume's flags could be read
    bool volumeUnlinksPosix = false;  // FILE_SUPPORTS_POSIX_UNLINK_RENAME among them
    unsigned long systemBuild = 0;    // RtlGetVersion's build number; 0: not read
    bool onShare = false;             // a share (IsSharePath): its flag is the server's
    unsigned driveType = 0;           // GetDriveType of the volume's root
};

// The first build whose DeleteFileW and RemoveDirectoryW delete with POSIX
// semantics where the volume can (Windows 10 1903); NTFS reported the flag
// for years before.
constexpr unsigned long kFirstBuildDeletingPosix = 18362;
constexpr unsigned kFixedDrive = 3;  // DRIVE_FIXED

// True unless every fact says that the deletion the removal makes removes the
// name at once: the volume reports POSIX unlink, the system's own calls use
// it, and the volume is a local fixed one (a share reports the server's flag
// while the client's deletion is what runs; a removable or remote volume is
// not counted on). Under Wine, and where a fact could not be read, the name
// stays: that blocks more, never less.
bool DeletionStaysPending(const DeletionFacts& facts);

// True when `path` is `folder` or lies below it (both in the same form, as
// the system reports them; letters compared without case, as the file
// system does for the ASCII ones). False when either is empty.
bool IsSameOrBelow(const WideText& path, const WideText& folder);

// True for the extended form of a share path, "\\?\UNC\server\share...".
bool IsSharePath(const WideText& path);

// Why an entry stops the removal.
enum class BlockReason {
    kNone,
    kNotSharingDelete,   // held open by a handle that does not share delete
                         // (a program reading it, a process's current directory),
                         // or, for a folder, by one that holds it for deletion (a
                         // sync or backup agent), which the removal's hold refuses
    kRunningOrMapped,    // refuses the deletion mark: a running program, a mapped file
    kHeldWherePending,   // held open with every sharing where its deletion would stay pending
    kUnmarkFailed,       // marked for deletion and could not be unmarked: counted as in use
    kUnreachable,        // could not be opened, listed or named
    kLinkNotRemovable,   // a link or junction this system cannot remove as itself
    kDeletionPending,    // already deleted by a program that still holds it open
    kDeniedOrPending,    // access denied, which is also how a pending deletion opens
                         // where the system does not say which
    kAccessDenied,       // access denied, the system saying that no deletion is pending:
                         // an access list, a protected folder; lasts
};

// A short English name of the reason, for a check program's report.
const char* BlockReasonName(BlockReason reason);

// The outcome of opening an entry for deletion.
enum class OpenOutcome {
    kOpened,
    kSharingViolation,
    kDeletePending,     // access denied, the system's status saying STATUS_DELETE_PENDING
    kAccessDenied,      // access denied, whether for that reason unsaid
    kDeniedLasting,     // access denied, the system's status saying STATUS_ACCESS_DENIED
    kGone,              // no such file or path any more: nothing left to remove
    kFailed,            // any other error: cannot be reached
};

// The outcome of marking a file for deletion and unmarking it at once.
enum class MarkOutcome {
    kNotTried,     // a folder, a link, or not opened
    kMarked,       // marked and unmarked
    kRefused,      // the mark was refused
    kUnmarkFailed, // marked, and the mark could not be taken back
};

// What one call that sets a file's deletion mark reported.
enum class MarkCallResult {
    kDone,
    kRefused,
    kClassUnknown,  // the system does not know the information class
};

// A running program or a file mapped into memory opens for deletion like any
// other; the system refuses only to mark it deleted. So the file is marked
// and unmarked at once: with the extended class, or with the plain one once
// the system has said (`*plainMarkOnly`, kept for the whole walk) that it does
// not know the extended one, a read-only file then judged by the open alone.
// A mark that one class cannot take back is taken back with the other before
// the handle closes; only when both fail is it left, and the file is deleted
// when the handle closes (counted as in use all the same).
// `calls` makes the calls on one handle opened for deletion:
//   MarkCallResult SetExtended(bool remove)  FileDispositionInfoEx: marked
//                                            deleted (read-only or not), or kept
//   bool SetPlain(bool remove)               FileDispositionInfo; true: done
//   bool ReadOnly()                          which older systems' plain mark refuses
// (a template, so that the program carries no call wrappers for it).
template <class Calls>
MarkOutcome MarkAndUnmark(Calls& calls, bool* plainMarkOnly) {
    bool extended = !*plainMarkOnly;
    if (extended) {
        const MarkCallResult marked = calls.SetExtended(true);
        if (marked == MarkCallResult::kRefused) return MarkOutcome::kRefused;
        extended = marked == MarkCallResult::kDone;
        *plainMarkOnly = !extended;
    }
    if (!extended) {
        if (calls.ReadOnly()) return MarkOutcome::kNotTried;
        if (!calls.SetPlain(true)) return MarkOutcome::kRefused;
    }
    // Taken back with the class that marked it, else with the other.
    const bool unmarked = extended ? calls.SetExtended(false) == MarkCallResult::kDone || calls.SetPlain(false)
                                   : calls.SetPlain(false) || calls.SetExtended(false) == MarkCallResult::kDone;
    return unmarked ? MarkOutcome::kMarked : MarkOutcome::kUnmarkFailed;
}

// What probing one entry reported.
struct EntryProbe {
    // Opened for deletion: with every sharing, or, for a file where deletion
    // stays pending, with none (any other handle then fails it).
    OpenOutcome open = OpenOutcome::kOpened;
    // After a sharing violation with no sharing: whether an open with every
    // sharing succeeded, i.e. the other handles all share delete.
    bool othersShareDelete = false;
    MarkOutcome mark = MarkOutcome::kNotTried;
};

// True when a file's probe opens it with no sharing (so that a handle that
// shares everything is seen too), false when every sharing is asked for.
bool ProbesWithNoSharing(bool isFolder, const RemovalPlatform& platform);

// The verdict on one entry that is no link, from its probe.
BlockReason JudgeEntry(bool isFolder, const EntryProbe& probe, const RemovalPlatform& platform);

// How often an entry is probed before a block that may clear by itself
// counts, with a pause between (about a second in all): antivirus, indexer
// and thumbnail handles come and go, a program that has just ended may still
// be mapped for a moment, and a file another program has deleted goes once
// that program closes it.
constexpr int kProbeTries = 5;
constexpr unsigned kProbePauseMs = 250;  // between two probes

// True for the blocks that such handles cause (any access denial among them,
// which a moment's handle may also give); never for a mark that could not be
// taken back, which stops the check at once.
bool MayClearByItself(BlockReason reason);

// True when line 3's verdict stops the whole uninstall: anything in use does
// (held, running, deleted and still held), since the rest would go around
// it. A denial that is no pending deletion lasts (an access list, a
// protected desktop): the file then stays while the rest goes, and the
// uninstall reports failure, as for a file on a drive that does not answer.
bool SingleFileBlocks(BlockReason reason);

// The system's error that ends a listing read to its end.
constexpr unsigned long kErrorNoMoreFiles = 18;  // ERROR_NO_MORE_FILES

// True when a listing that ended with `error` was read to its end: it ran out
// of entries, or its first call found none at all, which is how a file
// system that lists no "." and ".." reports an empty folder. Any other error
// leaves the listing unread.
bool ListingReadWhole(bool firstCall, unsigned long error);

// One entry of a folder's listing.
struct ListedEntry {
    WideText name;
    bool isFolder = false;
    bool isLink = false;  // a link or junction: removed as itself, never entered
    unsigned long long bytes = 0;
};

// A link or junction found inside the tree.
struct FoundLink {
    WideText path;
    bool isFolder = false;  // removed with the folder call, else with the file call
};

// The result of one walk over a tree: what it holds, and the first entry that
// stops the removal, if any. A check program prints it as it is.
struct TreeCheck {
    unsigned long long files = 0;
    unsigned long long folders = 0;  // the top folder included
    unsigned long long bytes = 0;
    std::vector<FoundLink> links;
    WideText blockingPath;  // empty when nothing blocks
    BlockReason reason = BlockReason::kNone;
};

inline bool Blocks(const TreeCheck& check) { return check.reason != BlockReason::kNone; }

// The calls a walk makes on the file system, each handed `context`: plain
// functions, so the program carries no call wrappers for them.
struct TreeAccess {
    void* context = nullptr;
    // Lists `folder` without "." and ".."; false when it cannot be listed
    // to its end.
    bool (*list)(void* context, const WideText& folder, std::vector<ListedEntry>* entries) = nullptr;
    // Probes an entry for deletion as the removal will open it (a link as
    // itself, where links are probed at all).
    EntryProbe (*probe)(void* context, const WideText& path, bool isFolder, bool isLink) = nullptr;
    // Waits between two probes of an entry; may be null.
    void (*pause)(void* context) = nullptr;
};

// The verdict on one entry as the walk gives it inside a tree (its kind as
// the listing shows it), also for an entry named on its own: a link blocks
// where the platform cannot remove it as itself, and is never probed there
// (an open would reach its target); anything else is probed as itself,
// again, up to kProbeTries times, while it blocks in a way that may clear by
// itself.
BlockReason JudgeListedEntry(const WideText& path, bool isFolder, bool isLink, const TreeAccess& access,
                             const RemovalPlatform& platform);

// Walks the tree below `top` (a folder that is no link), probing every entry
// that is no link and the top folder itself (again, up to kProbeTries times,
// while it blocks in a way that may clear by itself), and stops at the first
// that blocks. Links are counted and listed, never entered nor probed; where the
// platform cannot remove them as themselves, the first one blocks.
TreeCheck CheckTree(const WideText& top, const TreeAccess& access, const RemovalPlatform& platform);

// "X:\..." as "\\?\X:\..." and "\\server\share..." as "\\?\UNC\server\share...",
// the form in which the wide calls take any length and any name; a trailing
// backslash is dropped (a drive root keeps its own). Empty for any other form.
WideText ExtendedLengthPath(const WideText& fullPath);
