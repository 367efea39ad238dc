#include "files_in_use.h"

#include <windows.h>

#include "deletion_mark.h"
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

// What one walk carries from entry to entry.
struct Walk {
    RemovalPlatform platform;
    bool plainMarkOnly = false;  // the system refused the extended mark (then for every file)
};

// A running program or a file mapped into memory opens for deletion like any
// other; the system refuses only to mark it deleted. So the file is marked
// and unmarked at once. A mark that cannot be taken back stops the check:
// the file is counted as in use.
MarkOutcome MarkAndUnmark(HANDLE file, const WideText& path, Walk* walk) {
    if (!walk->plainMarkOnly) {
        // Read-only files, which the interpreter deletes too, are marked as
        // if they were not.
        if (SetDispositionEx(file, kDispositionDelete | kDispositionIgnoreReadOnly)) {
            return SetDispositionEx(file, kDispositionKeep) ? MarkOutcome::kMarked : MarkOutcome::kUnmarkFailed;
        }
        if (!ExtendedMarkUnknown(GetLastError())) return MarkOutcome::kRefused;
        walk->plainMarkOnly = true;
    }
    // Older systems refuse the plain mark on every read-only file: those are
    // judged by the open alone.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        return MarkOutcome::kNotTried;
    }
    if (!SetDisposition(file, true)) return MarkOutcome::kRefused;
    return SetDisposition(file, false) ? MarkOutcome::kMarked : MarkOutcome::kUnmarkFailed;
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
    if (!handle.valid()) {
        probe.open = GetLastError() == ERROR_SHARING_VIOLATION ? OpenOutcome::kSharingViolation : OpenOutcome::kFailed;
    }
    if (probe.open == OpenOutcome::kSharingViolation && noSharing) {
        // Whether the handles in the way share delete: they then block only
        // because the deleted name would stay.
        probe.othersShareDelete = Handle(OpenForDeletion(path, isFolder, kShareAll)).valid();
    }
    if (handle.valid() && !isFolder) probe.mark = MarkAndUnmark(handle.get(), path, walk);
    return probe;
}

// A check that cannot start: the whole folder counts as unreachable.
TreeCheck Unreachable(const WideText& path) {
    TreeCheck check;
    check.blockingPath = path;
    check.reason = BlockReason::kUnreachable;
    return check;
}

}  // namespace

bool RunsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

RemovalPlatform PlatformFor(const WideText& extendedPath) {
    RemovalPlatform platform;
    const bool wine = RunsUnderWine();
    // Wine removes or empties a link's target instead of the link, whatever
    // the flags say, and its interpreter's deletions stay pending.
    platform.removesLinksAsThemselves = !wine;
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD flags = 0;
    const bool known = GetVolumePathNameW(extendedPath.c_str(), volume, MAX_PATH) &&
                       GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
    // Unknown: the classic semantics, which block more.
    platform.deletionStaysPending = wine || !known || (flags & kSupportsPosixUnlinkRename) == 0;
    return platform;
}

WideText ExtendedFormOf(const AnsiText& fullPath) {
    if (fullPath.empty()) return WideText();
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
    if (!search.valid()) return false;
    do {
        const WideText name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        ListedEntry entry;
        entry.name = name;
        entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.isLink = IsLinkOrJunction(found.dwFileAttributes, found.dwReserved0);
        entry.bytes = (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        entries->push_back(entry);
    } while (FindNextFileW(search.get(), &found));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

TreeCheck CheckFolderTree(const AnsiText& fullPath) {
    const WideText top = ExtendedFormOf(fullPath);
    if (top.empty()) return Unreachable(top);
    const DWORD attributes = GetFileAttributesW(top.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Unreachable(top);
    Walk walk;
    walk.platform = PlatformFor(top);
    TreeAccess access;
    access.list = ListFolder;
    access.probe = [&walk](const WideText& path, bool isFolder) { return ProbeEntry(path, isFolder, &walk); };
    access.pause = [] { Sleep(kProbePauseMs); };
    return CheckTree(top, access, walk.platform);
}

bool FolderHoldsEntryInUse(const JudgedFolder& folder) {
    if (!WillRemoveFolder(folder)) return false;
    return Blocks(CheckFolderTree(folder.path));
}
