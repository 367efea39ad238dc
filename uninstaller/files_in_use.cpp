#include "files_in_use.h"

#include <windows.h>

#include "folder_removal.h"

namespace {

constexpr DWORD kNoSharing = 0;

// Closes a search handle when it goes out of scope.
class Search {
public:
    Search(const AnsiText& pattern, WIN32_FIND_DATAA* found)
        : handle_(FindFirstFileA(pattern.c_str(), found)) {}
    ~Search() {
        if (valid()) FindClose(handle_);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The extended deletion mark (Windows 10 1809 and later; Wine), spelled here
// because the headers of older targets do not declare it.
constexpr FILE_INFO_BY_HANDLE_CLASS kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionKeep = 0x0;
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
struct DispositionEx {
    DWORD flags;
};

// What the walk carries: the folders still to list, and whether the system
// refused the extended mark (it then refuses it for every file).
struct Walk {
    TextList pending;
    bool plainMarkOnly = false;
};

bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool SetDispositionEx(HANDLE file, DWORD flags) {
    DispositionEx disposition = {flags};
    return SetFileInformationByHandle(file, kDispositionInfoEx, &disposition, sizeof disposition) != FALSE;
}

bool SetDisposition(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(remove ? TRUE : FALSE)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool ExtendedMarkUnknown(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
           error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// A running program or a file mapped into memory opens for deletion like any
// other; the system refuses only to mark it deleted. So the file is marked
// and unmarked at once. No other handle can see the mark: this one shares
// nothing.
bool AcceptsDeletionMark(HANDLE file, DWORD attributes, Walk* walk) {
    if (!walk->plainMarkOnly) {
        // Read-only files, which the interpreter deletes too, are marked as
        // if they were not.
        if (SetDispositionEx(file, kDispositionDelete | kDispositionIgnoreReadOnly)) {
            SetDispositionEx(file, kDispositionKeep);
            return true;
        }
        if (!ExtendedMarkUnknown(GetLastError())) return false;
        walk->plainMarkOnly = true;
    }
    // Older systems refuse the plain mark on every read-only file: those are
    // judged by the open alone.
    if (attributes & FILE_ATTRIBUTE_READONLY) return true;
    if (!SetDisposition(file, true)) return false;
    SetDisposition(file, false);
    return true;
}

// No other handle without sharing, so nothing has the entry open at all: not
// a process reading it, not a current directory. A link is opened as itself,
// never as its target. A folder's mark would only say whether it is empty.
bool OpensForDeletion(const AnsiText& path, DWORD attributes, Walk* walk) {
    DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (IsFolder(attributes) ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    HANDLE handle =
        CreateFileA(path.c_str(), DELETE, kNoSharing, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool free = IsFolder(attributes) || AcceptsDeletionMark(handle, attributes, walk);
    CloseHandle(handle);
    return free;
}

// The name by which the ANSI calls reach a listed entry. A character the code
// page cannot spell is listed as '?', which no name holds (nor can the second
// byte of a double-byte character be one): such an entry is reached by its
// short name, if it has one.
AnsiText ReachableName(const WIN32_FIND_DATAA& found) {
    AnsiText name = found.cFileName;
    if (name.find('?') == AnsiText::npos) return name;
    AnsiText shortName = found.cAlternateFileName;
    return shortName.find('?') == AnsiText::npos ? shortName : AnsiText();
}

// Opens `path` for deletion and, for a folder that is not a link, queues it
// to be listed.
bool CheckEntry(const AnsiText& path, DWORD attributes, Walk* walk) {
    if (!OpensForDeletion(path, attributes, walk)) return false;
    if (IsFolder(attributes) && !IsLink(attributes)) walk->pending.push_back(path);
    return true;
}

// Checks every entry listed in `folder`. A listing that cannot be made or
// read to its end cannot be checked, which counts as in use.
bool CheckListing(const AnsiText& folder, Walk* walk) {
    WIN32_FIND_DATAA found;
    Search search(folder + "\\*", &found);
    if (!search.valid()) return false;
    do {
        AnsiText name = found.cFileName;
        if (name == "." || name == "..") continue;
        AnsiText reachable = ReachableName(found);
        if (reachable.empty() || !CheckEntry(folder + "\\" + reachable, found.dwFileAttributes, walk)) {
            return false;
        }
    } while (FindNextFileA(search.get(), &found));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// Folders wait in a list rather than on the stack, so a deep tree needs no
// deep recursion.
bool WholeTreeOpensForDeletion(const AnsiText& top) {
    DWORD attributes = GetFileAttributesA(top.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    Walk walk;
    if (!CheckEntry(top, attributes, &walk)) return false;
    while (!walk.pending.empty()) {
        AnsiText folder = walk.pending.back();
        walk.pending.pop_back();
        if (!CheckListing(folder, &walk)) return false;
    }
    return true;
}

}  // namespace

bool FolderHoldsEntryInUse(const JudgedFolder& folder) {
    if (!WillRemoveFolder(folder)) return false;
    return !WholeTreeOpensForDeletion(folder.path);
}
