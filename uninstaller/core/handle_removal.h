// How the finishing pass removes what the interpreter left of a folder, as
// plain values: every entry is opened as itself inside its folder's held
// handle, judged by what that handle reports against what the listing said,
// and deleted through it; a link met at any moment is removed as itself or
// left, never entered. The Win32 layer supplies the calls; the unit tests a
// fake file system that changes between a listing and an open.
#pragma once

#include <cstdint>
#include <vector>

#include "tree_check.h"

// An entry the pass holds open, as the calls name it; kNotHeld for none.
using HeldEntry = std::uintptr_t;
constexpr HeldEntry kNotHeld = 0;

// The attribute bits read here (the link rule's own are in folder_rules.h).
constexpr unsigned long kReadOnlyAttribute = 0x1;   // FILE_ATTRIBUTE_READONLY
constexpr unsigned long kDirectoryAttribute = 0x10;  // FILE_ATTRIBUTE_DIRECTORY

// What the system reports of one entry, by a listing or by its own handle.
struct EntryFacts {
    unsigned long attributes = 0xFFFFFFFF;  // kNoAttributes: could not be read
    unsigned long reparseTag = 0;           // 0: none reported
    unsigned long long fileId = 0;          // 0: none reported
    unsigned long names = 1;                // its hard links; read for a read-only file only
};

// One entry of a folder's listing through the folder's handle, "." and ".."
// left out.
struct ListedName {
    WideText name;
    EntryFacts facts;
};

// What the pass does with an entry it has opened.
enum class HeldAction {
    kLeave,   // unreadable, changed since the listing, or a link that cannot go as itself
    kEnter,   // a folder as listed: its entries first, then itself
    kDelete,  // a file as listed, or a link as itself: deleted through its handle
};

// True when a listed entry is opened at all: never a link where the system
// would open its target in its place.
bool OpensListedEntry(const EntryFacts& listed, const RemovalPlatform& platform);

// The action for an entry listed with `listed` whose own handle reports
// `held`. Where links are removed as themselves, the handle is the entry
// itself, opened inside its held folder: a link there is deleted as itself,
// whatever the listing said. Elsewhere (Wine) the open follows a link and
// its reparse bit is not reported through the handle, so an entry whose
// file identity is no longer the listed one is left too.
HeldAction DecideHeldEntry(const EntryFacts& listed, const EntryFacts& held, const RemovalPlatform& platform);

// True when a top folder opened as itself is still the one that was
// checked: a folder, no link, at the same final path (the system's
// normalized full path, links above it followed) as when it was judged.
bool IsCheckedTop(const EntryFacts& held, const WideText& finalPath, const WideText& checkedFinalPath);

// The deletion marks set through a handle.
enum class DeletionMark {
    kExtended,   // the extended mark: deleted, POSIX semantics where taken, read-only ignored
    kPlain,      // the plain mark, refused on a read-only entry
    kTakenBack,  // a mark set before taken back, with whichever class takes it
};

enum class MarkResult {
    kMarked,
    kRefused,       // the system refused this entry's deletion
    kClassUnknown,  // the system does not know this mark (then for every entry)
};

// How an open of one entry went.
enum class HeldOpen {
    kOpened,
    kBusy,             // a sharing violation: another handle, which may let go in a moment
    kDenied,           // access denied, or a deletion already pending: may clear as a program ends
    kGone,             // no such name any more: nothing of it left to remove
    kRelativeRefused,  // the file system refuses opens relative to a folder's handle
    kNoMoreHandles,    // the process or the system has no handle left to give
    kFailed,           // anything else: the entry is left
};

struct OpenedEntry {
    HeldEntry entry = kNotHeld;
    HeldOpen outcome = HeldOpen::kFailed;
};

// The calls the pass makes through handles, each given `context` first.
struct HandleCalls {
    const void* context = nullptr;
    // Opens the entry `name` of the held folder `folder` as itself, never
    // its target, for deletion (and listing, when `asFolder`), and reads what
    // its own handle reports into `facts`.
    OpenedEntry (*open)(const void* context, HeldEntry folder, const WideText& name, bool asFolder,
                        EntryFacts* facts) = nullptr;
    // The same by the entry's full path, for a file system that refuses the
    // relative open.
    OpenedEntry (*openPath)(const void* context, const WideText& path, bool asFolder, EntryFacts* facts) = nullptr;
    // Lists a held folder through its handle, adding its entries to
    // `entries`; false when it cannot be listed to its end.
    bool (*list)(const void* context, HeldEntry folder, std::vector<ListedName>* entries) = nullptr;
    MarkResult (*mark)(const void* context, HeldEntry entry, DeletionMark mark) = nullptr;
    // Sets the entry's attributes through its handle.
    bool (*setAttributes)(const void* context, HeldEntry entry, unsigned long attributes) = nullptr;
    void (*close)(const void* context, HeldEntry entry) = nullptr;
    // Waits between two opens of an entry that was busy.
    void (*pause)(const void* context) = nullptr;
};

// What a pass through a held tree removes.
enum class HeldRemoval {
    kLinksOnly,   // every link and junction inside, as itself, before the interpreter runs
    kEverything,  // everything below the top, and the top, once it has run
};

// Walks the tree below the held folder `top` (at `topPath`, whose handle
// reported `topFacts`) and removes `what`: only the links inside, or
// everything, deepest first, and marks `top` itself deleted. `top` stays open
// (its caller closes it, which ends a deletion that waits for the last
// handle). Every folder entered is held until its entries are done. Nothing
// is followed: an entry is opened relative to its folder's handle, as
// itself; an open that is busy is tried again as the check tries an entry
// (kProbeTries in all), and where the file system refuses relative opens,
// each entry is opened by its path below the held folders instead, a link
// there too as itself or not at all. True when every folder could be listed
// and every link met went.
bool RemoveHeldTree(HeldEntry top, const WideText& topPath, const EntryFacts& topFacts, const HandleCalls& calls,
                    const RemovalPlatform& platform, HeldRemoval what);

// ---- One pass: every entry held, then marked, then closed ----------------------

// An entry the one pass holds, in the order it was opened: a folder before
// its entries.
struct HeldNode {
    HeldEntry entry = kNotHeld;
    EntryFacts facts;  // as its own handle reported them
    bool folder = false;
    bool marked = false;
    bool readOnlyCleared = false;  // cleared for the plain mark, set again if it is taken back
};

// An entry the pass did not hold, past its bound: left to the walks by path
// (the check's, the script's and the finishing pass's).
struct UnheldEntry {
    WideText path;
    bool folder = false;  // listed as a folder (a junction or a folder link too)
    bool link = false;
};

// The check by path of an entry the pass does not hold, made as the pass
// meets it, so that no list of them is kept: true when it would stop the
// removal, which refuses the pass.
struct UnheldCheck {
    const void* context = nullptr;
    bool (*inUse)(const void* context, const UnheldEntry& entry) = nullptr;
};

// What one pass holds of a tree.
struct HeldTree {
    std::vector<HeldNode> nodes;
    size_t unheld = 0;     // the entries past the bound, checked and left to the walks
    WideText refusedPath;  // the entry that refused, when the pass was refused
};

// Opens, below the held folder `top` (at `topPath`, whose handle reported
// `topFacts`), every entry once as the removal will and keeps it held in
// `tree`, the top first (the tree owns it from here). Nothing is followed:
// each entry is opened relative to its held folder, as itself, and tried
// again as the check tries an entry (kProbeTries in all) while another
// handle is in the way, access is denied or a deletion is pending: this pass
// is the check for what it holds. An entry gone since its listing is passed
// over. Once `bound` entries are held, or
// the system has no handle left to give, the rest are checked by
// `unheldCheck` as they are listed and left unopened (a folder among them
// with all it holds). False, with
// every handle closed (the top's too) and `refusedPath` named, when an entry
// cannot be opened, a folder cannot be listed, or an entry is not what its
// listing said (a link where links cannot go as themselves among them).
bool HoldTree(HeldEntry top, const WideText& topPath, const EntryFacts& topFacts, const HandleCalls& calls,
              const RemovalPlatform& platform, size_t bound, const UnheldCheck& unheldCheck, HeldTree* tree);

// Marks every held entry that is no folder deleted (a link as itself), in
// the order held, with no new open; a read-only file that other names reach,
// where only the plain mark is known, is left unmarked for the walks. A
// refused mark (a program still running or mapped) is tried again as the
// check tries an entry; once it stays refused every mark set is taken back
// before it returns false: nothing goes when the handles close. A
// folder is marked as it is closed, once its entries are gone, since no
// system takes the mark of a folder that still holds a name.
bool MarkHeldTree(HeldTree* tree, const HandleCalls& calls);

// Takes back every mark MarkHeldTree set, a read-only bit it cleared set
// again.
void TakeBackMarks(HeldTree* tree, const HandleCalls& calls);

// One tree the run holds, with the calls that hold it.
struct HeldPart {
    HeldTree* tree;
    const HandleCalls* calls;
};

// Marks every entry of each part (MarkHeldTree), one part after the other;
// false, with every mark of every part taken back, when one is refused.
bool MarkHeldParts(const std::vector<HeldPart>& parts);

// Closes every held entry, deepest first, which deletes what was marked;
// with `remove`, each folder is marked deleted just before its close, its
// own entries closed by then. Empties the tree.
void CloseHeldTree(HeldTree* tree, const HandleCalls& calls, bool remove);
