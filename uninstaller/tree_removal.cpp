#include "tree_removal.h"

#include <windows.h>
#include <winternl.h>

#include "deletion_mark.h"
#include "files/path_absence.h"
#include "files_in_use.h"

static_assert(kReadOnlyAttribute == FILE_ATTRIBUTE_READONLY && kDirectoryAttribute == FILE_ATTRIBUTE_DIRECTORY,
              "the attribute bits");

namespace {

// How long a folder still there after its script is looked at again, and
// how often.
constexpr DWORD kSettleMs = 5000;
constexpr DWORD kLookAgainMs = 100;

// A folder the pass enters is opened to be listed and deleted, and held
// without delete sharing: no other handle can rename, delete or replace it
// while its entries are removed. Any other entry shares everything, as the
// check opened it.
constexpr ACCESS_MASK kEntryAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK kFolderAccess = kEntryAccess | FILE_LIST_DIRECTORY;
constexpr ULONG kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kEntrySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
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

// Read by the same rule as every other "is it gone".
bool IsGone(const WideText& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return AbsenceFromError(GetLastError()) == PathAbsence::kNothingThere;
}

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
};

NtCalls NtdllCalls() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return NtCalls{nullptr, nullptr};
    return NtCalls{reinterpret_cast<OpenFileCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile"))),
                   reinterpret_cast<QueryFileCall>(
                       reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")))};
}

// The entry `name` of the held folder, opened relative to the folder's
// handle: no name above it is looked up again.
HeldEntry OpenInside(OpenFileCall openFile, HeldEntry folder, const WideText& name, bool asFolder) {
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<PWSTR>(name.c_str());
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &objectName, OBJ_CASE_INSENSITIVE, AsHandle(folder), nullptr);
    IO_STATUS_BLOCK status;
    HANDLE entry = nullptr;
    const NTSTATUS result = openFile(&entry, asFolder ? kFolderAccess : kEntryAccess, &object, &status, nullptr,
                                     kNoFileAttributes, asFolder ? kFolderSharing : kEntrySharing, FILE_OPEN,
                                     asFolder ? kFolderOptions : kEntryOptions, nullptr, 0);
    return NT_SUCCESS(result) ? AsHeld(entry) : kNotHeld;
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

HandleCalls WideHandleCalls(const RemovalPlatform& platform) {
    HandleCalls calls;
    NtCalls nt = NtdllCalls();
    // The identity is compared only where an open may follow a link.
    if (platform.removesLinksAsThemselves) nt.queryFile = nullptr;
    calls.open = [nt](HeldEntry folder, const WideText& name, bool asFolder, EntryFacts* facts) {
        const HeldEntry entry = nt.openFile ? OpenInside(nt.openFile, folder, name, asFolder) : kNotHeld;
        if (entry != kNotHeld) *facts = ReadHeld(entry, nt.queryFile);
        return entry;
    };
    calls.list = ListHeld;
    calls.mark = MarkHeld;
    calls.setAttributes = SetHeldAttributes;
    calls.close = [](HeldEntry entry) { CloseHandle(AsHandle(entry)); };
    return calls;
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

void HeldFolder::Hold(void* handle, const EntryFacts& facts) {
    Release();
    handle_ = handle;
    facts_ = facts;
}

void HeldFolder::Release() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

bool HoldCheckedFolder(const AnsiText& fullPath, const AnsiText& resolvedPath, HeldFolder* top) {
    top->Release();
    const WideText path = ExtendedFormOf(fullPath);
    const WideText checked = ExtendedFormOf(resolvedPath);
    if (path.empty() || checked.empty()) return false;
    HANDLE folder = CreateFileW(path.c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING, kTopFlags, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    top->Hold(folder, ReadHeld(AsHeld(folder), nullptr));
    // Under Wine a link opens as its target, whose final path then tells.
    if (IsCheckedTop(top->facts(), FinalPathOf(folder), checked)) return true;
    top->Release();
    return false;
}

bool RemoveLinksInside(const AnsiText& fullPath, const HeldFolder& top) {
    const WideText path = ExtendedFormOf(fullPath);
    if (path.empty() || !top.held()) return false;
    const RemovalPlatform platform = PlatformFor(path);
    return RemoveHeldTree(AsHeld(top.get()), top.facts(), WideHandleCalls(platform), platform, HeldRemoval::kLinksOnly);
}

bool FinishRemoval(const AnsiText& fullPath, const AnsiText& resolvedPath, HeldFolder* top) {
    const WideText path = ExtendedFormOf(fullPath);
    if (path.empty()) return false;
    const RemovalPlatform platform = PlatformFor(path);
    const HandleCalls calls = WideHandleCalls(platform);
    const DWORD started = GetTickCount();
    for (;;) {
        if (top->held() || HoldCheckedFolder(fullPath, resolvedPath, top)) {
            RemoveHeldTree(AsHeld(top->get()), top->facts(), calls, platform, HeldRemoval::kEverything);
            // Where a deletion waits for the last handle, this is it.
            top->Release();
        }
        if (IsGone(path)) return true;
        if (GetTickCount() - started >= kSettleMs) return false;
        Sleep(kLookAgainMs);
    }
}
