#include "files_in_use.h"

#include <windows.h>

#include "deletion_mark.h"
#include "files/files.h"
#include "files/path_absence.h"
#include "folder_rules.h"
#include "wide_files.h"

namespace {

// ntdll keeps the status of the last failed call for the thread.
using LastNtStatusCall = LONG(WINAPI*)();

// Right after the failed call, on the same thread.
OpenOutcome DeniedOpen() {
    const auto lastStatus =
        reinterpret_cast<LastNtStatusCall>(reinterpret_cast<void*>(NtdllFunction("RtlGetLastNtStatus")));
    const LONG status = lastStatus ? lastStatus() : 0;
    if (status == kStatusDeletePending) return OpenOutcome::kDeletePending;
    return status == kStatusAccessDenied ? OpenOutcome::kDeniedLasting : OpenOutcome::kAccessDenied;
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
        case ERROR_ACCESS_DENIED: return DeniedOpen();
        case ERROR_FILE_NOT_FOUND: return OpenOutcome::kGone;
        default: return OpenOutcome::kFailed;
    }
}

// Opened as the removal's own opens will open it, so that nothing the check
// lets pass is refused once something has gone: a folder with the rights and
// sharing of its hold (listed, deleted, no delete sharing), a link as itself
// with those of the held walk. A file the interpreter deletes is asked for
// DELETE alone, the one right the documentation asks of the deletion mark,
// the extended one with its read-only flag included: FILE_WRITE_ATTRIBUTES
// would change no sharing, but an access list may refuse it where it allows
// the deletion.
HANDLE OpenForDeletion(const WideText& path, bool isFolder, bool isLink, DWORD sharing) {
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (isFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    const bool held = isFolder && !isLink;
    const ACCESS_MASK access = held ? kFolderAccess : isLink ? kEntryAccess : DELETE;
    return CreateFileW(path.c_str(), access, held ? kFolderSharing : sharing, nullptr, OPEN_EXISTING, flags, nullptr);
}

EntryProbe ProbeEntry(const WideText& path, bool isFolder, bool isLink, Walk* walk) {
    EntryProbe probe;
    const bool noSharing = ProbesWithNoSharing(isFolder, walk->platform);
    Handle handle(OpenForDeletion(path, isFolder, isLink, noSharing ? kNoSharing : kEntrySharing));
    if (!handle.valid()) probe.open = FailedOpen(GetLastError());
    if (probe.open == OpenOutcome::kSharingViolation && noSharing) {
        // Whether the handles in the way share delete: they then block only
        // because the deleted name would stay.
        probe.othersShareDelete = Handle(OpenForDeletion(path, isFolder, isLink, kEntrySharing)).valid();
    }
    if (handle.valid() && !isFolder) {
        HandleMarkCalls calls{handle.get(), path};
        probe.mark = MarkAndUnmark(calls, &walk->plainMarkOnly);
    }
    return probe;
}

TreeAccess WideAccess(Walk* walk) {
    TreeAccess access;
    access.context = walk;
    access.list = [](void*, const WideText& folder, std::vector<ListedEntry>* entries) {
        return ListFolder(folder, entries);
    };
    access.probe = [](void* context, const WideText& path, bool isFolder, bool isLink) {
        return ProbeEntry(path, isFolder, isLink, static_cast<Walk*>(context));
    };
    access.pause = [](void*) { Sleep(kProbePauseMs); };
    return access;
}

// A check that cannot start: the whole folder counts as unreachable.
TreeCheck Unreachable(const WideText& path) {
    TreeCheck check;
    check.blockingPath = path;
    check.reason = BlockReason::kUnreachable;
    return check;
}

}  // namespace

TreeCheck CheckFolderTree(const JudgedFolder& folder) {
    const WideText& top = folder.extendedPath;
    if (top.empty()) return Unreachable(top);
    const DWORD attributes = GetFileAttributesW(top.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Unreachable(top);
    Walk walk;
    walk.platform = folder.platform;
    return CheckTree(top, WideAccess(&walk), walk.platform);
}

bool FolderHoldsEntryInUse(const JudgedFolder& folder) {
    return WillRemoveFolder(folder) && Blocks(CheckFolderTree(folder));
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

bool UnheldEntryInUse(const UnheldEntry& entry, const RemovalPlatform& platform) {
    Walk walk;
    walk.platform = platform;
    const TreeAccess access = WideAccess(&walk);
    if (entry.folder && !entry.link) return Blocks(CheckTree(entry.path, access, platform));
    return JudgeListedEntry(entry.path, entry.folder, entry.link, access, platform) != BlockReason::kNone;
}
