#include "folder_removal.h"

#include <windows.h>
#include <initguid.h>  // the known folders' identifiers are defined here, not linked
#include <knownfolders.h>
#include <shlobj.h>

#include "files/files.h"
#include "folder_rules.h"
#include "process/apartment_scope.h"
#include "removal_scripts.h"
#include "script_run.h"
#include "stamp.h"
#include "text/whole_text.h"
#include "tree_removal.h"

// The link rule's values are the system's.
static_assert(kNoAttributes == INVALID_FILE_ATTRIBUTES, "attributes that could not be read");
static_assert(kReparsePointAttribute == FILE_ATTRIBUTE_REPARSE_POINT, "the reparse-point attribute");
static_assert(kSymbolicLinkTag == IO_REPARSE_TAG_SYMLINK && kMountPointTag == IO_REPARSE_TAG_MOUNT_POINT,
              "the link tags");
static_assert(IsReparseTagNameSurrogate(kSymbolicLinkTag) && IsReparseTagNameSurrogate(kMountPointTag) &&
                  (kSymbolicLinkTag & kMountPointTag & kNameSurrogateTag) != 0,
              "the name-surrogate bit");

namespace {

// The long form of an existing path, so that "C:\PROGRA~1" is compared as
// "C:\Program Files"; the full path where the long form is not available;
// empty when not even the full path can be read whole.
AnsiText LongFullPath(const AnsiText& path) {
    AnsiText full = ReadWholeText([&](char* buffer, unsigned long capacity) {
        return GetFullPathNameA(path.c_str(), capacity, buffer, nullptr);
    });
    if (full.empty()) return full;
    AnsiText longer = GetLongPath(full);
    return longer.empty() ? full : longer;
}

// `wide` in the ANSI code page; empty when it holds a character that the code
// page has not.
AnsiText WideToAnsi(const wchar_t* wide) {
    BOOL lossy = FALSE;
    AnsiText text = ReadWholeText([&](char* buffer, unsigned long capacity) -> unsigned long {
        int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, buffer,
                                          static_cast<int>(capacity), nullptr, &lossy);
        if (written > 0) return static_cast<unsigned long>(written - 1);  // without the terminator
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? capacity : 0;
    });
    return lossy ? AnsiText() : text;
}

// Memory that a COM call handed over, freed at the end of the scope.
template <typename Pointer>
class TaskMemory {
public:
    TaskMemory() = default;
    ~TaskMemory() { CoTaskMemFree(pointer_); }
    TaskMemory(const TaskMemory&) = delete;
    TaskMemory& operator=(const TaskMemory&) = delete;
    Pointer* Receive() { return &pointer_; }
    Pointer get() const { return pointer_; }

private:
    Pointer pointer_ = nullptr;
};

// One reference to a COM object, released at the end of the scope.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (object_) object_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface** Receive() { return &object_; }
    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }

private:
    Interface* object_ = nullptr;
};

// The known folder's path, whether or not the folder exists (nothing here
// may create one: Wine would link it to the host's home folder); empty when
// it has none, or one outside the code page.
AnsiText KnownFolder(IKnownFolder* folder, DWORD flags) {
    TaskMemory<PWSTR> wide;
    return SUCCEEDED(folder->GetPath(flags, wide.Receive())) ? WideToAnsi(wide.get()) : AnsiText();
}

AnsiText KnownFolder(IKnownFolderManager* manager, const KNOWNFOLDERID& id) {
    ComRef<IKnownFolder> folder;
    return SUCCEEDED(manager->GetFolder(id, folder.Receive())) ? KnownFolder(folder.get(), KF_FLAG_DONT_VERIFY)
                                                               : AnsiText();
}

AnsiText EnvironmentFolder(const char* name) {
    return ReadWholeText([&](char* buffer, unsigned long capacity) {
        return GetEnvironmentVariableA(name, buffer, capacity);
    });
}

// Where a per-user folder lies by default, whether or not it lies there.
constexpr DWORD kDefaultPlace = static_cast<DWORD>(KF_FLAG_DONT_VERIFY) | static_cast<DWORD>(KF_FLAG_DEFAULT_PATH);

// A 32-bit process is shown the x86 program folders; the 64-bit ones are
// named here, and the user's OneDrive folders where they are set.
const char* const kProtectedEnvironmentFolders[] = {
    "ProgramW6432", "CommonProgramW6432", "OneDrive", "OneDriveConsumer", "OneDriveCommercial",
};

// A folder as the system reports it, in long form, and as it resolves; the
// forms that could be read.
void AddEveryForm(const AnsiText& folder, TextList* folders) {
    if (folder.empty()) return;
    AnsiText longer = LongFullPath(folder);
    if (longer.empty()) longer = folder;
    folders->push_back(longer);
    if (longer != folder) folders->push_back(folder);
    AnsiText final = PathFromFinalPath(GetFinalPath(WithoutTrailingBackslashes(longer)));
    if (!final.empty()) folders->push_back(final);
}

AnsiText WindowsFolder() {
    return ReadWholeText([](char* buffer, unsigned long capacity) { return GetWindowsDirectoryA(buffer, capacity); });
}

// Folders that no installation can be, nor hold, that the system does not
// know by name (the system folders lie in the Windows folder's tree).
TextList ProtectedFolders() {
    TextList folders;
    for (const char* name : kProtectedEnvironmentFolders) AddEveryForm(EnvironmentFolder(name), &folders);
    AddEveryForm(GetTempDirectory(), &folders);
    return folders;
}

// The Windows folder, with everything in it: nothing there was installed
// by an application (its Installer folder holds what repairs and removes
// every MSI product).
TextList ProtectedTrees() {
    TextList trees;
    AddEveryForm(WindowsFolder(), &trees);
    AddEveryForm(ReadWholeText([](char* buffer, unsigned long capacity) {
                     return GetSystemWindowsDirectoryA(buffer, capacity);
                 }),
                 &trees);
    return trees;
}

// The text up to its last backslash: the folder that holds `path`.
AnsiText FolderAbove(const AnsiText& path) {
    const AnsiText bare = WithoutTrailingBackslashes(path);
    size_t cut = AnsiText::npos;
    for (size_t pos = 0; pos < bare.size(); pos += IsLeadByte(static_cast<unsigned char>(bare[pos])) ? 2 : 1) {
        if (bare[pos] == '\\') cut = pos;
    }
    return cut == AnsiText::npos ? AnsiText() : bare.substr(0, cut);
}

// Every folder that the system knows by name and reports a path for, in
// every form, into the guard's protected folders: the system's, the program
// folders, every user's and the user's own, and those that applications
// register. A per-user one moved out of the running user's profile is
// added at its default place there too, which is where it lies in other
// profiles. And the folders of profiles: every user's profile lies in the
// system's folder of profiles; the running user's (an administrator's,
// under elevation) may lie elsewhere. False when the list could not be
// read.
bool ReadKnownFolders(RemovalGuard* guard) {
    ApartmentScope apartment;
    ComRef<IKnownFolderManager> manager;
    TaskMemory<KNOWNFOLDERID*> ids;
    UINT count = 0;
    if (FAILED(CoCreateInstance(__uuidof(KnownFolderManager), nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IKnownFolderManager), reinterpret_cast<void**>(manager.Receive()))) ||
        FAILED(manager->GetFolderIds(ids.Receive(), &count))) {
        return false;
    }
    const AnsiText profile = KnownFolder(manager.get(), FOLDERID_Profile);
    AddEveryForm(KnownFolder(manager.get(), FOLDERID_UserProfiles), &guard->profileFolders);
    AddEveryForm(FolderAbove(profile), &guard->profileFolders);
    const AnsiText profileAsCompared = ComparablePath(profile);
    for (UINT i = 0; i < count; ++i) {
        ComRef<IKnownFolder> folder;
        if (FAILED(manager->GetFolder(ids.get()[i], folder.Receive()))) continue;
        const AnsiText path = KnownFolder(folder.get(), KF_FLAG_DONT_VERIFY);
        if (path.empty()) continue;
        AddEveryForm(path, &guard->protectedFolders);
        const AnsiText asCompared = ComparablePath(path);
        const bool inProfile = !profileAsCompared.empty() && asCompared.size() > profileAsCompared.size() &&
                               asCompared.compare(0, profileAsCompared.size(), profileAsCompared) == 0 &&
                               asCompared[profileAsCompared.size()] == '\\';
        KF_CATEGORY category = KF_CATEGORY_VIRTUAL;
        if (!inProfile && SUCCEEDED(folder->GetCategory(&category)) && category == KF_CATEGORY_PERUSER) {
            AddEveryForm(KnownFolder(folder.get(), kDefaultPlace), &guard->protectedFolders);
        }
    }
    return true;
}

// This computer's names, as a share path could spell them.
TextList MachineNames() {
    const COMPUTER_NAME_FORMAT formats[] = {
        ComputerNameNetBIOS,         ComputerNameDnsHostname,         ComputerNameDnsFullyQualified,
        ComputerNamePhysicalNetBIOS, ComputerNamePhysicalDnsHostname, ComputerNamePhysicalDnsFullyQualified,
    };
    TextList names;
    for (COMPUTER_NAME_FORMAT format : formats) {
        names.push_back(ReadWholeText([&](char* buffer, unsigned long capacity) -> unsigned long {
            DWORD size = capacity;
            if (GetComputerNameExA(format, buffer, &size)) return size;
            return GetLastError() == ERROR_MORE_DATA ? (size > capacity ? size : capacity) : 0;
        }));
    }
    return names;
}

// The reparse tag that a directory search reports for `path`; 0 when it
// reports none (Wine leaves the field as it was).
unsigned long ReparseTag(const AnsiText& path) {
    WIN32_FIND_DATAA found = {};
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0;
}

FolderFacts ReadFolderFacts(const AnsiText& path) {
    FolderFacts facts;
    facts.longFullPath = LongFullPath(path);
    if (facts.longFullPath.empty()) return facts;
    // Named with a trailing backslash, a link shows its target's attributes.
    const AnsiText bare = WithoutTrailingBackslashes(facts.longFullPath);
    facts.attributes = GetFileAttributesA(bare.c_str());
    facts.reparseTag = ReparseTag(bare);
    facts.finalPath = GetFinalPath(bare);
    return facts;
}

LocalTime CurrentLocalTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                     now.wMilliseconds};
}

}  // namespace

AnsiText MakeStamp() { return StampFromLocalTime(CurrentLocalTime()); }

RemovalGuard ReadRemovalGuard() {
    RemovalGuard guard{ProtectedFolders(), MachineNames(), ProtectedTrees(), TextList()};
    guard.knownFoldersRead = ReadKnownFolders(&guard);
    return guard;
}

JudgedFolder JudgeFolder(const AnsiText& line, const RemovalGuard& guard) {
    JudgedFolder judged;
    judged.line = line;
    if (line.empty()) return judged;
    // The text alone settles most refusals before the system is asked.
    judged.verdict = CheckFolderForRemoval(line, guard);
    judged.refusedByText = judged.verdict != FolderVerdict::kRemovable;
    if (judged.refusedByText) return judged;
    judged.present = IsDirectory(line);
    const FolderFacts facts = ReadFolderFacts(line);
    judged.verdict = CheckFolderWithFacts(line, facts, guard);
    if (judged.verdict == FolderVerdict::kRemovable) {
        judged.path = WithoutTrailingBackslashes(facts.longFullPath);
        judged.resolvedPath = PathFromFinalPath(facts.finalPath);
    }
    return judged;
}

bool WillRemoveFolder(const JudgedFolder& folder) {
    return folder.present && folder.verdict == FolderVerdict::kRemovable && !folder.path.empty();
}

bool FolderLeft(const JudgedFolder& folder) {
    return folder.refusedByText || !PathIsGone(folder.path.empty() ? folder.line : folder.path);
}

void RemoveFolder(const JudgedFolder& folder) {
    if (!WillRemoveFolder(folder)) return;
    AnsiText tempFolder = GetTempDirectory();
    if (tempFolder.empty()) return;
    AnsiText scriptName = FolderScriptName(MakeStamp());
    AnsiText script;
    if (!FolderRemovalScript(folder.path, scriptName, &script)) return;
    // Looked at again and held from here to the end: a top that has become
    // a link, or resolves elsewhere, is never handed to the interpreter, and
    // none can take its place while it runs.
    HeldFolder top;
    if (!HoldCheckedFolder(folder.path, folder.resolvedPath, &top)) return;
    // The interpreter would enter a link and remove what it leads to.
    if (!RemoveLinksInside(folder.path, top)) return;
    AnsiText scriptPath = tempFolder + scriptName;
    // Only a script this run has just written, and held since, is run.
    if (!RunScriptToItsEnd(scriptPath, script)) return;
    // What the interpreter cannot reach (paths beyond 260 characters, names
    // outside the code page), and the top it leaves to the holder.
    FinishRemoval(folder.path, folder.resolvedPath, &top);
}
