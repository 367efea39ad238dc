#include "removal_guard.h"

#include <windows.h>
#include <initguid.h>  // the known folders' identifiers are defined here, not linked
#include <knownfolders.h>
#include <shlobj.h>

#include "process/apartment_scope.h"
#include "process/com_ref.h"
#include "text/whole_text.h"

namespace {

using WideText = std::wstring;

// Stands for each character that the code page has not: no manifest line
// the uninstaller accepts holds one, so a folder whose path has such a
// character is matched only through the folders that hold it, which are
// spelled whole; never a look-alike, which would name another folder.
constexpr char kUnspellable[] = "?";

AnsiText WideToAnsi(const WideText& wide) {
    return ReadWholeText([&](char* buffer, unsigned long capacity) -> unsigned long {
        int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, buffer,
                                          static_cast<int>(capacity), kUnspellable, nullptr);
        if (written > 0) return static_cast<unsigned long>(written - 1);  // without the terminator
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? capacity : 0;
    });
}

// A system call that writes a wide text about `subject` (a name, a path, a
// handle) into a buffer of `capacity` characters, as ReadWholeText reads it.
using WideCall = unsigned long (*)(const void* subject, wchar_t* buffer, unsigned long capacity);

// One reader for every wide call here, so that the reading is made once.
WideText ReadWholeWide(WideCall call, const void* subject) {
    return ReadWholeTextOf<wchar_t>(
        [&](wchar_t* buffer, unsigned long capacity) { return call(subject, buffer, capacity); });
}

const wchar_t* Wide(const void* subject) { return static_cast<const wchar_t*>(subject); }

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

// The known folder's path, whether or not the folder exists (nothing here
// may create one: Wine would link it to the host's home folder); empty when
// it has none.
WideText KnownFolder(IKnownFolder* folder, DWORD flags) {
    TaskMemory<PWSTR> wide;
    if (FAILED(folder->GetPath(flags, wide.Receive())) || !wide.get()) return WideText();
    return wide.get();
}

WideText KnownFolder(IKnownFolderManager* manager, const KNOWNFOLDERID& id) {
    ComRef<IKnownFolder> folder;
    return SUCCEEDED(manager->GetFolder(id, folder.Receive())) ? KnownFolder(folder.get(), KF_FLAG_DONT_VERIFY)
                                                               : WideText();
}

WideText EnvironmentFolder(const wchar_t* name) {
    return ReadWholeWide(
        [](const void* subject, wchar_t* buffer, unsigned long capacity) -> unsigned long {
            return GetEnvironmentVariableW(Wide(subject), buffer, capacity);
        },
        name);
}

// Where a per-user folder lies by default in the profile, whether or not it
// lies there: without "not parent-relative" the default would follow a
// parent that was moved (AppData redirected to a share).
constexpr DWORD kDefaultPlace = static_cast<DWORD>(KF_FLAG_DONT_VERIFY) | static_cast<DWORD>(KF_FLAG_DEFAULT_PATH) |
                                static_cast<DWORD>(KF_FLAG_NOT_PARENT_RELATIVE);

// A 32-bit process is shown the x86 program folders; the 64-bit ones are
// named here, and the user's OneDrive folders where they are set.
const wchar_t* const kProtectedEnvironmentFolders[] = {
    L"ProgramW6432", L"CommonProgramW6432", L"OneDrive", L"OneDriveConsumer", L"OneDriveCommercial",
};

// How many drives DriveDevice follows: through every subst drive (a chain
// is never longer), or the drive's own device only.
constexpr int kThroughSubstDrives = 26;
constexpr int kOwnDevice = 1;

// The device that the drive of `path` ("X:...") ends at, through up to
// `substSteps` drives; empty for any other path or a device that cannot be
// read. Asked of the object manager only: no drive or server is reached.
AnsiText DriveDevice(const WideText& path, int substSteps) {
    constexpr DWORD kDeviceLength = 1024;  // more than any device's name with a share's
    wchar_t drive[] = L"?:";
    wchar_t device[kDeviceLength];
    // A subst drive's device is "\??\" and the folder it stands for.
    for (int step = 0; step < substSteps && path.size() >= 2 && path[1] == L':'; ++step) {
        drive[0] = step == 0 ? path[0] : device[4];
        if (QueryDosDeviceW(drive, device, kDeviceLength) == 0) return AnsiText();
        if (wcsncmp(device, L"\\??\\", 4) != 0 || device[4] == 0 || device[5] != L':') return WideToAnsi(device);
    }
    return AnsiText();
}

// GetFinalPathNameByHandle's text for `path`, links followed; empty when it
// cannot be opened or read.
WideText FinalPath(const WideText& path) {
    constexpr DWORD kNoDataAccess = 0;  // only the name is read, granted on any folder
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileW(path.c_str(), kNoDataAccess, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return WideText();
    WideText final = ReadWholeWide(
        [](const void* subject, wchar_t* buffer, unsigned long capacity) -> unsigned long {
            return GetFinalPathNameByHandleW(const_cast<HANDLE>(subject), buffer, capacity,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        },
        file);
    CloseHandle(file);
    return final;
}

// A folder as the system reports it, and, on a local drive, in long form and
// as it resolves; the forms that could be read. A share's path, or one on a
// network drive, is compared as reported: its server may not answer, and
// each call would wait out the network's time-outs with no window shown.
// The wide calls read every name, the code page's or not, and no '?' ever
// reaches one as a wildcard.
void AddEveryForm(WideText folder, TextList* folders) {
    // Named with a trailing backslash, a link would show its target.
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    if (folder.empty()) return;
    folders->push_back(WideToAnsi(folder));
    if (!IsLocalDevice(DriveDevice(folder, kThroughSubstDrives))) {
        // A mapped drive's folder as its share spells it, which a line may
        // use instead; a subst drive's own device names no share.
        const AnsiText share = ShareOfDriveDevice(DriveDevice(folder.substr(0, 2), kOwnDevice));
        if (!share.empty()) folders->push_back(share + WideToAnsi(folder.substr(2)));
        return;
    }
    const WideText longer = ReadWholeWide(
        [](const void* subject, wchar_t* buffer, unsigned long capacity) -> unsigned long {
            return GetLongPathNameW(Wide(subject), buffer, capacity);
        },
        folder.c_str());
    if (!longer.empty() && longer != folder) folders->push_back(WideToAnsi(longer));
    const AnsiText final = PathFromFinalPath(WideToAnsi(FinalPath(longer.empty() ? folder : longer)));
    if (!final.empty()) folders->push_back(final);
}

WideText WindowsFolder(bool system) {
    return ReadWholeWide(
        [](const void* subject, wchar_t* buffer, unsigned long capacity) -> unsigned long {
            return subject ? GetSystemWindowsDirectoryW(buffer, capacity) : GetWindowsDirectoryW(buffer, capacity);
        },
        system ? &system : nullptr);
}

// Folders that no installation can be, nor hold, that the system does not
// know by name (the system folders lie in the Windows folder's tree).
TextList ProtectedFolders() {
    TextList folders;
    for (const wchar_t* name : kProtectedEnvironmentFolders) AddEveryForm(EnvironmentFolder(name), &folders);
    AddEveryForm(ReadWholeWide([](const void*, wchar_t* buffer,
                                  unsigned long capacity) -> unsigned long { return GetTempPathW(capacity, buffer); },
                               nullptr),
                 &folders);
    return folders;
}

// The Windows folder, with everything in it: nothing there was installed
// by an application (its Installer folder holds what repairs and removes
// every MSI product). False when it could not be read.
bool ReadProtectedTrees(TextList* trees) {
    const WideText windows = WindowsFolder(false);
    AddEveryForm(windows, trees);
    AddEveryForm(WindowsFolder(true), trees);
    return !windows.empty();
}

// The text up to its last backslash: the folder that holds `path` (as the
// system reports a profile, without a trailing backslash).
WideText FolderAbove(const WideText& path) {
    const size_t cut = path.rfind(L'\\');
    return cut == WideText::npos ? WideText() : path.substr(0, cut);
}

// True when `path` lies inside `folder`, compared as the file system
// compares names.
bool LiesIn(const WideText& path, const WideText& folder) {
    const int length = static_cast<int>(folder.size());
    constexpr BOOL kIgnoreCase = TRUE;
    return !folder.empty() && path.size() > folder.size() && path[folder.size()] == L'\\' &&
           CompareStringOrdinal(path.c_str(), length, folder.c_str(), length, kIgnoreCase) == CSTR_EQUAL;
}

// Every folder that the system knows by name and reports a path for, in
// every form, into the guard's protected folders: the system's, the program
// folders, every user's and the user's own, and those that applications
// register. A per-user one moved out of the running user's profile is
// added at its default place there too, which is where it lies in other
// profiles. And the folders of profiles: every user's profile lies in the
// system's folder of profiles; the running user's (an administrator's,
// under elevation) may lie elsewhere, but one directly under a drive root
// only protects itself. False when the list could not be read.
bool ReadKnownFolders(RemovalGuard* guard) {
    ApartmentScope apartment;
    ComRef<IKnownFolderManager> manager;
    TaskMemory<KNOWNFOLDERID*> ids;
    UINT count = 0;
    if (FAILED(CoCreateInstance(__uuidof(KnownFolderManager), nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IKnownFolderManager), manager.ReceiveAny())) ||
        FAILED(manager->GetFolderIds(ids.Receive(), &count))) {
        return false;
    }
    const WideText profile = KnownFolder(manager.get(), FOLDERID_Profile);
    AddEveryForm(KnownFolder(manager.get(), FOLDERID_UserProfiles), &guard->profileFolders);
    const WideText above = FolderAbove(profile);
    if (CanHoldProfiles(WideToAnsi(above))) AddEveryForm(above, &guard->profileFolders);
    for (UINT i = 0; i < count; ++i) {
        ComRef<IKnownFolder> folder;
        if (FAILED(manager->GetFolder(ids.get()[i], folder.Receive()))) continue;
        const WideText path = KnownFolder(folder.get(), KF_FLAG_DONT_VERIFY);
        if (path.empty()) continue;
        AddEveryForm(path, &guard->protectedFolders);
        KF_CATEGORY category = KF_CATEGORY_VIRTUAL;
        if (!LiesIn(path, profile) && SUCCEEDED(folder->GetCategory(&category)) && category == KF_CATEGORY_PERUSER) {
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
    RemovalGuard guard{ProtectedFolders(), MachineNames(), TextList(), TextList()};
    const bool treesRead = ReadProtectedTrees(&guard.protectedTrees);
    guard.complete = ReadKnownFolders(&guard) && treesRead;
    return guard;
}
