#include "removal_guard.h"

#include <windows.h>
#include <initguid.h>  // the known folders' identifiers are defined here, not linked
#include <knownfolders.h>
#include <shlobj.h>

#include "files/files.h"
#include "process/apartment_scope.h"
#include "text/whole_text.h"

namespace {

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
    AnsiText longer = GetLongFullPath(folder);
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

}  // namespace

RemovalGuard ReadRemovalGuard() {
    RemovalGuard guard{ProtectedFolders(), MachineNames(), ProtectedTrees(), TextList()};
    guard.knownFoldersRead = ReadKnownFolders(&guard);
    return guard;
}

