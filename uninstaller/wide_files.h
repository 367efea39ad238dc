// The wide calls that the removal of a folder makes, below the check for
// entries in use and the removal itself: code page 936 texts as the wide
// calls take them and back, the \\?\ form of a path, what the system does
// with deletions there, a folder's listing, and the handle calls of the held
// walk. Knows nothing of its users.
#pragma once

#include <windows.h>

#include "handle_removal.h"
#include "text/ansi_text.h"
#include "tree_check.h"

// What the held walk and the hold of a top ask when they open an entry, and
// what the check therefore asks of the same entries: a folder is opened to be
// listed and deleted, and held without delete sharing, so no other handle can
// rename, delete or replace it while its entries are removed (a handle that
// holds it for deletion refuses that open, whatever it shares); any other
// entry shares everything, or nothing where a deleted name stays while
// another handle holds it.
constexpr ACCESS_MASK kEntryAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK kFolderAccess = kEntryAccess | FILE_LIST_DIRECTORY;
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kEntrySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNoSharing = 0;

// What an open refused for access says of why, as ntdll's status: a
// deletion already pending (which clears once its holder closes), or access
// itself.
constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);  // STATUS_DELETE_PENDING
constexpr LONG kStatusAccessDenied = static_cast<LONG>(0xC0000022);   // STATUS_ACCESS_DENIED

// Closes a file or search handle when it goes out of scope.
template <BOOL(WINAPI* Close)(HANDLE)>
class Owned {
public:
    explicit Owned(HANDLE handle) : handle_(handle) {}
    ~Owned() {
        if (valid()) Close(handle_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};
using Handle = Owned<CloseHandle>;
using Search = Owned<FindClose>;

// A function of ntdll, which is loaded into every process; null when it has
// none of that name.
FARPROC NtdllFunction(const char* name);

// True when this process runs under Wine (ntdll exports wine_get_version).
bool RunsUnderWine();

// What the system does with deletions on the volume of `extendedPath` (a
// path in the \\?\ form): whether a deleted file held open elsewhere keeps
// its name (DeletionStaysPending, from the volume's flags and drive type and
// the system's build), and whether links can be removed as themselves (not
// under Wine).
RemovalPlatform PlatformFor(const WideText& extendedPath);

// `text` (code page 936) as the wide calls take it; empty where it holds
// bytes that make no character there.
WideText WideOfText(const AnsiText& text);

// `wide` in code page 936; empty where a character has no spelling there
// (never a look-alike, which would name another path).
AnsiText TextOfWide(const WideText& wide);

// `fullPath` (a checked full path in code page 936) in the \\?\ form for the
// wide calls; empty when it holds bytes that code page cannot read.
WideText ExtendedFormOf(const AnsiText& fullPath);

// Lists a folder given in the \\?\ form with the wide calls and large
// fetches, "." and ".." left out; false when it cannot be listed to its end
// (ListingReadWhole: an empty folder of a file system that lists no "." and
// ".." is listed whole).
bool ListFolder(const WideText& folder, std::vector<ListedEntry>* entries);

// Read by the same rule as every other "is it gone" (AbsenceFromError).
bool IsGone(const WideText& path);

// Opens the folder at `path` (\\?\ form) as itself and holds it, without
// delete sharing, when it is still the folder that was checked: a folder and
// no link whose final path is still `checkedFinalPath` (\\?\ form, where it
// resolved when it was judged). An open that meets another handle is tried
// again as the check tries an entry. kNotHeld when it has become a link,
// resolves elsewhere, or cannot be opened.
HeldEntry HoldCheckedFolder(const WideText& path, const WideText& checkedFinalPath, EntryFacts* facts);

// The held walk's calls on `platform`: opens relative to a held folder
// through NtCreateFile (by path where the file system refuses that), the
// listing through a handle, the deletion marks, the attributes, the close,
// and a pause as long as the check's between two tries.
HandleCalls WideHandleCalls(const RemovalPlatform& platform);
