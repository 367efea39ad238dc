#include "wide_files.h"

#include <winternl.h>

#include "deletion_mark.h"
#include "files/path_absence.h"
#include "folder_rules.h"

static_assert(kReadOnlyAttribute == FILE_ATTRIBUTE_READONLY && kDirectoryAttribute == FILE_ATTRIBUTE_DIRECTORY,
              "the attribute bits");
static_assert(kErrorNoMoreFiles == ERROR_NO_MORE_FILES, "the error that ends a listing read whole");
static_assert(kFixedDrive == DRIVE_FIXED, "the drive type of a local fixed volume");

namespace {

constexpr UINT kCodePage936 = 936;
// The volume flag of file systems that remove a deleted name at once.
constexpr DWORD kSupportsPosixUnlinkRename = 0x00000400;  // FILE_SUPPORTS_POSIX_UNLINK_RENAME

// The system's version, read from ntdll: GetVersionEx answers as the
// program's manifest lets it.
using GetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
constexpr LONG kStatusSuccess = 0;

unsigned long SystemBuild() {
    const auto getVersion = reinterpret_cast<GetVersionCall>(reinterpret_cast<void*>(NtdllFunction("RtlGetVersion")));
    OSVERSIONINFOW version;  // filled in by the call
    version.dwOSVersionInfoSize = sizeof version;
    return getVersion && getVersion(&version) == kStatusSuccess ? version.dwBuildNumber : 0;
}

// "." and "..", which most file systems list; looked at before any text is
// made of the name.
bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Opened as itself, never as a link's target; listed synchronously.
constexpr ULONG kEntryOptions = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT;
constexpr ULONG kFolderOptions = kEntryOptions | FILE_OPEN_FOR_BACKUP_INTENT;
constexpr ULONG kNoFileAttributes = 0;
constexpr DWORD kTopFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

// What a listing reads at once.
constexpr DWORD kListingBytes = 64 * 1024;

// The attributes a handle may set (as SetAttributes in files.cpp).
constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

HANDLE AsHandle(HeldEntry entry) { return reinterpret_cast<HANDLE>(entry); }
HeldEntry AsHeld(HANDLE handle) { return reinterpret_cast<HeldEntry>(handle); }

// ntdll's calls: the one that opens a name relative to a folder's handle,
// and the one that reads a file's identity without the volume's (which
// GetFileInformationByHandle reads too, slowly under Wine). Looked up, since
// linking ntdll would also bring its copies of the C library's functions.
using OpenFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                      ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using QueryFileCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
constexpr FILE_INFORMATION_CLASS kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
struct FileInternal {
    LARGE_INTEGER indexNumber;
};

struct NtCalls {
    OpenFileCall openFile;
    QueryFileCall queryFile;
    DWORD fileSharing;  // of an entry that is no folder
};

NtCalls NtdllCalls() {
    return NtCalls{reinterpret_cast<OpenFileCall>(reinterpret_cast<void*>(NtdllFunction("NtCreateFile"))),
                   reinterpret_cast<QueryFileCall>(reinterpret_cast<void*>(NtdllFunction("NtQueryInformationFile"))),
                   kEntrySharing};
}

// What a relative open's status says: another handle in the way, or a file
// system that does not take opens relative to a handle (user-mode drives
// among them report one of these).
constexpr NTSTATUS kStatusSharingViolation = static_cast<NTSTATUS>(0xC0000043);
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kStatusInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS kStatusNotSupported = static_cast<NTSTATUS>(0xC00000BB);
constexpr NTSTATUS kStatusTooManyOpenedFiles = static_cast<NTSTATUS>(0xC000011F);
constexpr NTSTATUS kStatusNameNotFound = static_cast<NTSTATUS>(0xC0000034);  // STATUS_OBJECT_NAME_NOT_FOUND

// What a file is asked for once its open with kEntryAccess was denied: an
// access list may refuse the attributes where it allows the deletion, the
// one right the deletion mark needs (the attributes are read through the
// folder's listing right). Only a read-only file on a system without the
// extended mark needs the attributes written.
constexpr ACCESS_MASK kDeletionOnlyAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

HeldOpen RelativeOpenOutcome(NTSTATUS status) {
    if (NT_SUCCESS(status)) return HeldOpen::kOpened;
    if (status == kStatusSharingViolation) return HeldOpen::kBusy;
    if (status == kStatusAccessDenied || status == kStatusDeletePending) return HeldOpen::kDenied;
    if (status == kStatusNameNotFound) return HeldOpen::kGone;
    if (status == kStatusTooManyOpenedFiles) return HeldOpen::kNoMoreHandles;
    if (status == kStatusNotImplemented || status == kStatusInvalidParameter ||
        status == kStatusInvalidDeviceRequest || status == kStatusNotSupported) {
        return HeldOpen::kRelativeRefused;
    }
    return HeldOpen::kFailed;
}

// The entry `name` of the held folder, opened relative to the folder's
// handle: no name above it is looked up again.
OpenedEntry OpenInside(const NtCalls& nt, HeldEntry folder, const WideText& name, bool asFolder) {
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<PWSTR>(name.c_str());
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &objectName, OBJ_CASE_INSENSITIVE, AsHandle(folder), nullptr);
    IO_STATUS_BLOCK status;
    HANDLE entry = nullptr;
    const auto open = [&](ACCESS_MASK access) {
        return nt.openFile(&entry, access, &object, &status, nullptr, kNoFileAttributes,
                           asFolder ? kFolderSharing : nt.fileSharing, FILE_OPEN,
                           asFolder ? kFolderOptions : kEntryOptions, nullptr, 0);
    };
    NTSTATUS result = open(asFolder ? kFolderAccess : kEntryAccess);
    if (result == kStatusAccessDenied && !asFolder) result = open(kDeletionOnlyAccess);
    const HeldOpen outcome = RelativeOpenOutcome(result);
    return OpenedEntry{outcome == HeldOpen::kOpened ? AsHeld(entry) : kNotHeld, outcome};
}

// The same by the entry's full path, with the same access and sharing: the
// folders above it are held, so no name on the way can change meanwhile.
OpenedEntry OpenByPath(const NtCalls& nt, const WideText& path, bool asFolder) {
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (asFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    const auto open = [&](ACCESS_MASK access) {
        return CreateFileW(path.c_str(), access, asFolder ? kFolderSharing : nt.fileSharing, nullptr, OPEN_EXISTING,
                           flags, nullptr);
    };
    HANDLE entry = open(asFolder ? kFolderAccess : kEntryAccess);
    if (entry == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED && !asFolder) {
        entry = open(kDeletionOnlyAccess);
    }
    if (entry != INVALID_HANDLE_VALUE) return OpenedEntry{AsHeld(entry), HeldOpen::kOpened};
    switch (GetLastError()) {
        case ERROR_TOO_MANY_OPEN_FILES: return OpenedEntry{kNotHeld, HeldOpen::kNoMoreHandles};
        case ERROR_SHARING_VIOLATION: return OpenedEntry{kNotHeld, HeldOpen::kBusy};
        case ERROR_ACCESS_DENIED: return OpenedEntry{kNotHeld, HeldOpen::kDenied};
        case ERROR_FILE_NOT_FOUND: return OpenedEntry{kNotHeld, HeldOpen::kGone};
        default: return OpenedEntry{kNotHeld, HeldOpen::kFailed};
    }
}

// What an entry's own handle reports; its identity only where `queryFile`
// is given.
EntryFacts ReadHeld(HeldEntry entry, QueryFileCall queryFile) {
    EntryFacts facts;
    FILE_ATTRIBUTE_TAG_INFO tag;
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(AsHandle(entry), FileAttributeTagInfo, &tag, sizeof tag)) {
        facts.attributes = tag.FileAttributes;
        if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) facts.reparseTag = tag.ReparseTag;
    } else if (GetFileInformationByHandleEx(AsHandle(entry), FileBasicInfo, &basic, sizeof basic)) {
        // A file system without the tag: any reparse point then counts as a link.
        facts.attributes = basic.FileAttributes;
    } else {
        return facts;
    }
    IO_STATUS_BLOCK status;
    FileInternal internal;
    if (queryFile && NT_SUCCESS(queryFile(AsHandle(entry), &status, &internal, sizeof internal,
                                          kFileInternalInformation))) {
        facts.fileId = static_cast<unsigned long long>(internal.indexNumber.QuadPart);
    }
    FILE_STANDARD_INFO standard;
    if ((facts.attributes & FILE_ATTRIBUTE_READONLY) &&
        GetFileInformationByHandleEx(AsHandle(entry), FileStandardInfo, &standard, sizeof standard)) {
        facts.names = standard.NumberOfLinks;
    }
    return facts;
}

// "." and "..".
bool IsDotEntry(const wchar_t* name, size_t length) {
    return (length == 1 || length == 2) && name[0] == L'.' && name[length - 1] == L'.';
}

// Lists a held folder through its handle. A folder that lists nothing at
// all, not even "." and "..", is empty.
bool ListHeld(HeldEntry folder, std::vector<ListedName>* entries) {
    std::vector<ULONGLONG> buffer(kListingBytes / sizeof(ULONGLONG));  // the records' alignment
    FILE_INFO_BY_HANDLE_CLASS part = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(AsHandle(folder), part, buffer.data(), kListingBytes)) {
        part = FileIdBothDirectoryInfo;
        const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());
        for (;;) {
            const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const size_t length = found->FileNameLength / sizeof(wchar_t);
            if (!IsDotEntry(found->FileName, length)) {
                EntryFacts facts;
                facts.attributes = found->FileAttributes;
                // A reparse point's tag is given in place of the size of its extended attributes.
                if (found->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) facts.reparseTag = found->EaSize;
                facts.fileId = static_cast<unsigned long long>(found->FileId.QuadPart);
                entries->push_back(ListedName{WideText(found->FileName, length), facts});
            }
            if (found->NextEntryOffset == 0) break;
            at += found->NextEntryOffset;
        }
    }
    const DWORD error = GetLastError();
    return error == ERROR_NO_MORE_FILES || (part == FileIdBothDirectoryRestartInfo && error == ERROR_FILE_NOT_FOUND);
}

MarkResult MarkHeld(HeldEntry entry, DeletionMark mark) {
    if (mark == DeletionMark::kTakenBack) {
        const bool kept = SetDispositionEx(AsHandle(entry), kDispositionKeep) || SetDisposition(AsHandle(entry), false);
        return kept ? MarkResult::kMarked : MarkResult::kRefused;
    }
    if (mark == DeletionMark::kPlain) return SetDisposition(AsHandle(entry), true) ? MarkResult::kMarked : MarkResult::kRefused;
    if (SetDispositionEx(AsHandle(entry), kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly)) {
        return MarkResult::kMarked;
    }
    return ExtendedMarkUnknown(GetLastError()) ? MarkResult::kClassUnknown : MarkResult::kRefused;
}

bool SetHeldAttributes(HeldEntry entry, unsigned long attributes) {
    FILE_BASIC_INFO basic = {};  // times of zero are left as they are
    basic.FileAttributes = attributes & kSettableAttributes;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(AsHandle(entry), FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// The system's normalized full path of an open entry, in the \\?\ form;
// empty when it cannot be read.
WideText FinalPathOf(HANDLE handle) {
    WideText path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        const bool whole = length < path.size();
        path.resize(length);  // when short, the length asked for, terminator included
        if (length == 0 || whole) return path;
    }
}

}  // namespace

FARPROC NtdllFunction(const char* name) { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name); }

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

WideText WideOfText(const AnsiText& text) {
    // An empty text converts to nothing, which fails the first call.
    const int size = MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return WideText();
    WideText wide(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                            &wide[0], size) != size) {
        return WideText();
    }
    return wide;
}

AnsiText TextOfWide(const WideText& wide) {
    if (wide.empty()) return AnsiText();
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault) return AnsiText();
    AnsiText text(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &text[0],
                            size, nullptr, &usedDefault) != size ||
        usedDefault) {
        return AnsiText();
    }
    return text;
}

WideText ExtendedFormOf(const AnsiText& fullPath) {
    return ExtendedLengthPath(WideOfText(fullPath));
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

bool IsGone(const WideText& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return AbsenceFromError(GetLastError()) == PathAbsence::kNothingThere;
}

HeldEntry HoldCheckedFolder(const WideText& path, const WideText& checkedFinalPath, EntryFacts* facts) {
    if (path.empty() || checkedFinalPath.empty()) return kNotHeld;
    // A handle that comes and goes (a watcher's listing, an indexer's) is
    // waited out as the check waits it out.
    HANDLE folder;
    for (int attempt = 1;; ++attempt) {
        folder = CreateFileW(path.c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING, kTopFlags, nullptr);
        if (folder != INVALID_HANDLE_VALUE) break;
        if (GetLastError() != ERROR_SHARING_VIOLATION || attempt == kProbeTries) return kNotHeld;
        Sleep(kProbePauseMs);
    }
    *facts = ReadHeld(AsHeld(folder), nullptr);
    // Under Wine a link opens as its target, whose final path then tells.
    if (IsCheckedTop(*facts, FinalPathOf(folder), checkedFinalPath)) return AsHeld(folder);
    CloseHandle(folder);
    return kNotHeld;
}

HandleCalls WideHandleCalls(const RemovalPlatform& platform) {
    static const NtCalls nt = NtdllCalls();
    // The identity is compared only where an open may follow a link. A file
    // shares nothing where its deleted name would stay while another handle
    // holds it, as the check opens it there: any other handle then refuses
    // the open, and none can come while it is held.
    static const NtCalls variants[2][2] = {
        {{nt.openFile, nt.queryFile, kEntrySharing}, {nt.openFile, nt.queryFile, kNoSharing}},
        {{nt.openFile, nullptr, kEntrySharing}, {nt.openFile, nullptr, kNoSharing}}};
    HandleCalls calls;
    calls.context = &variants[platform.removesLinksAsThemselves ? 1 : 0][platform.deletionStaysPending ? 1 : 0];
    calls.open = [](const void* context, HeldEntry folder, const WideText& name, bool asFolder, EntryFacts* facts) {
        const NtCalls& nt = *static_cast<const NtCalls*>(context);
        const OpenedEntry opened = nt.openFile ? OpenInside(nt, folder, name, asFolder)
                                               : OpenedEntry{kNotHeld, HeldOpen::kRelativeRefused};
        if (opened.entry != kNotHeld) *facts = ReadHeld(opened.entry, nt.queryFile);
        return opened;
    };
    calls.openPath = [](const void* context, const WideText& path, bool asFolder, EntryFacts* facts) {
        const NtCalls& nt = *static_cast<const NtCalls*>(context);
        const OpenedEntry opened = OpenByPath(nt, path, asFolder);
        if (opened.entry != kNotHeld) *facts = ReadHeld(opened.entry, nt.queryFile);
        return opened;
    };
    calls.list = [](const void*, HeldEntry folder, std::vector<ListedName>* entries) { return ListHeld(folder, entries); };
    calls.mark = [](const void*, HeldEntry entry, DeletionMark mark) { return MarkHeld(entry, mark); };
    calls.setAttributes = [](const void*, HeldEntry entry, unsigned long attributes) {
        return SetHeldAttributes(entry, attributes);
    };
    calls.close = [](const void*, HeldEntry entry) { CloseHandle(AsHandle(entry)); };
    calls.pause = [](const void*) { Sleep(kProbePauseMs); };
    return calls;
}
