#include "files_in_use.h"

#include <windows.h>

#include "deletion_mark.h"
#include "files/files.h"
#include "files/path_absence.h"
#include "folder_removal.h"
#include "folder_rules.h"

namespace {

constexpr UINT kCodePage936 = 936;
constexpr DWORD kNoSharing = 0;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The pause between two probes of an entry that blocks (kProbeTries in all).
constexpr DWORD kProbePauseMs = 250;
// The volume flag of file systems that remove a deleted name at once.
constexpr DWORD kSupportsPosixUnlinkRename = 0x00000400;  // FILE_SUPPORTS_POSIX_UNLINK_RENAME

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

// What a failed open for deletion says when the entry's deletion is pending;
// ntdll keeps the status of the last failed call for the thread.
constexpr DWORD kStatusDeletePending = 0xC0000056;  // STATUS_DELETE_PENDING
using LastNtStatusCall = LONG(WINAPI*)();

// The system's version, read from ntdll: GetVersionEx answers as the
// program's manifest lets it.
using GetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
constexpr LONG kStatusSuccess = 0;

static_assert(kErrorNoMoreFiles == ERROR_NO_MORE_FILES, "the error that ends a listing read whole");
static_assert(kFixedDrive == DRIVE_FIXED, "the drive type of a local fixed volume");

// ntdll is loaded into every process.
FARPROC NtdllFunction(const char* name) { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name); }

unsigned long SystemBuild() {
    const auto getVersion = reinterpret_cast<GetVersionCall>(reinterpret_cast<void*>(NtdllFunction("RtlGetVersion")));
    OSVERSIONINFOW version;  // filled in by the call
    version.dwOSVersionInfoSize = sizeof version;
    return getVersion && getVersion(&version) == kStatusSuccess ? version.dwBuildNumber : 0;
}

// Right after the failed call, on the same thread.
bool LastStatusIsDeletePending() {
    const auto lastStatus =
        reinterpret_cast<LastNtStatusCall>(reinterpret_cast<void*>(NtdllFunction("RtlGetLastNtStatus")));
    return lastStatus && static_cast<DWORD>(lastStatus()) == kStatusDeletePending;
}

// The extended mark's outcome as the mark-and-unmark rule reads it.
MarkCallResult SetExtendedMark(HANDLE file, DWORD flags) {
    if (SetDispositionEx(file, flags)) return MarkCallResult::kDone;
    return ExtendedMarkUnknown(GetLastError()) ? MarkCallResult::kClassUnknown : MarkCallResult::kRefused;
}

// What one walk carries from entry to entry.
struct Walk {
    RemovalPlatform platform;
    bool plainMarkOnly = false;  // the system refused the extended mark (then for every file)
};

// MarkAndUnmark's calls on one handle. Read-only files, which the
// interpreter deletes too, are marked as if they were not.
struct HandleMarkCalls {
    HANDLE file;
    const WideText& path;

    MarkCallResult SetExtended(bool remove) {
        return SetExtendedMark(file, remove ? kDispositionDelete | kDispositionIgnoreReadOnly : kDispositionKeep);
    }
    bool SetPlain(bool remove) { return SetDisposition(file, remove); }
    bool ReadOnly() {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }
};

// The outcome of an open for deletion that failed with `error`.
OpenOutcome FailedOpen(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION: return OpenOutcome::kSharingViolation;
        case ERROR_ACCESS_DENIED:
            return LastStatusIsDeletePending() ? OpenOutcome::kDeletePending : OpenOutcome::kAccessDenied;
        case ERROR_FILE_NOT_FOUND: return OpenOutcome::kGone;
        default: return OpenOutcome::kFailed;
    }
}

// A link is opened as itself, never as its target.
HANDLE OpenForDeletion(const WideText& path, bool isFolder, DWORD sharing) {
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (isFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    return CreateFileW(path.c_str(), DELETE, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
}

EntryProbe ProbeEntry(const WideText& path, bool isFolder, Walk* walk) {
    EntryProbe probe;
    const bool noSharing = ProbesWithNoSharing(isFolder, walk->platform);
    Handle handle(OpenForDeletion(path, isFolder, noSharing ? kNoSharing : kShareAll));
    if (!handle.valid()) probe.open = FailedOpen(GetLastError());
    if (probe.open == OpenOutcome::kSharingViolation && noSharing) {
        // Whether the handles in the way share delete: they then block only
        // because the deleted name would stay.
        probe.othersShareDelete = Handle(OpenForDeletion(path, isFolder, kShareAll)).valid();
    }
    if (handle.valid() && !isFolder) {
        HandleMarkCalls calls{handle.get(), path};
        probe.mark = MarkAndUnmark(calls, &walk->plainMarkOnly);
    }
    return probe;
}

TreeAccess WideAccess(Walk* walk) {
    TreeAccess access;
    access.list = ListFolder;
    access.probe = [walk](const WideText& path, bool isFolder) { return ProbeEntry(path, isFolder, walk); };
    access.pause = [] { Sleep(kProbePauseMs); };
    return access;
}

// "." and "..", which most file systems list; looked at before any text is
// made of the name.
bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A check that cannot start: the whole folder counts as unreachable.
TreeCheck Unreachable(const WideText& path) {
    TreeCheck check;
    check.blockingPath = path;
    check.reason = BlockReason::kUnreachable;
    return check;
}

}  // namespace

bool RunsUnderWine() { return NtdllFunction("wine_get_version") != nullptr; }

RemovalPlatform PlatformFor(const WideText& extendedPath) {
    RemovalPlatform platform;
    DeletionFacts facts;
    facts.underWine = RunsUnderWine();
    // Wine removes or empties a link's target instead of the link, whatever
    // the flags say, and its interpreter's deletions stay pending.
    platform.removesLinksAsThemselves = !facts.underWine;
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD flags = 0;
    facts.volumeFlagsRead = GetVolumePathNameW(extendedPath.c_str(), volume, MAX_PATH) &&
                            GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
    facts.volumeUnlinksPosix = (flags & kSupportsPosixUnlinkRename) != 0;
    facts.onShare = IsSharePath(extendedPath);
    facts.driveType = GetDriveTypeW(volume);  // counts only where the flags were read
    facts.systemBuild = SystemBuild();
    platform.deletionStaysPending = DeletionStaysPending(facts);
    return platform;
}

WideText ExtendedFormOf(const AnsiText& fullPath) {
    // An empty text converts to nothing, which fails the first call.
    const int size = MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, fullPath.data(),
                                         static_cast<int>(fullPath.size()), nullptr, 0);
    if (size <= 0) return WideText();
    WideText wide(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, fullPath.data(), static_cast<int>(fullPath.size()),
                            &wide[0], size) != size) {
        return WideText();
    }
    return ExtendedLengthPath(wide);
}

bool ListFolder(const WideText& folder, std::vector<ListedEntry>* entries) {
    WIN32_FIND_DATAW found;
    Search search(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search.valid()) return ListingReadWhole(true, GetLastError());
    do {
        if (IsDotEntry(found.cFileName)) continue;
        const WideText name = found.cFileName;
        ListedEntry entry;
        entry.name = name;
        entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.isLink = IsLinkOrJunction(found.dwFileAttributes, found.dwReserved0);
        entry.bytes = (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        entries->push_back(entry);
    } while (FindNextFileW(search.get(), &found));
    return ListingReadWhole(false, GetLastError());
}

TreeCheck CheckFolderTree(const AnsiText& fullPath) {
    const WideText top = ExtendedFormOf(fullPath);
    if (top.empty()) return Unreachable(top);
    const DWORD attributes = GetFileAttributesW(top.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Unreachable(top);
    Walk walk;
    walk.platform = PlatformFor(top);
    return CheckTree(top, WideAccess(&walk), walk.platform);
}

bool FolderHoldsEntryInUse(const JudgedFolder& folder) {
    if (!WillRemoveFolder(folder)) return false;
    return Blocks(CheckFolderTree(folder.path));
}

BlockReason CheckSingleFile(const AnsiText& path) {
    if (!IsFullPath(path) || PathIsGone(path)) return BlockReason::kNone;
    // Empty where the text has no wide form: then not read either.
    const WideText wide = ExtendedFormOf(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Its drive or share does not answer (whatever error the system
        // gives for that): it stays, as a folder line there does.
        if (GetFileAttributesA(PathRoot(path).c_str()) == INVALID_FILE_ATTRIBUTES) return BlockReason::kNone;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return BlockReason::kNone;
    }
    // As a listing shows it. The reparse tag is not read: a reparse point
    // counts as a link, which only matters where links are never opened,
    // and Wine, the one such place, reports no tag. What could not be read
    // (access denied, a pending deletion) is probed all the same.
    const bool isLink = attributes != INVALID_FILE_ATTRIBUTES && IsLinkOrJunction(attributes, 0);
    Walk walk;
    walk.platform = PlatformFor(wide);
    return JudgeListedEntry(wide, false, isLink, WideAccess(&walk), walk.platform);
}

bool SingleFileInUse(const AnsiText& path) { return CheckSingleFile(path) != BlockReason::kNone; }
