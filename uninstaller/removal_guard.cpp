#include "removal_guard.h"

#include <windows.h>
#include <initguid.h>  // the known folders' identifiers are defined here, not linked
#include <knownfolders.h>
#include <shlobj.h>

#include <winioctl.h>

#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "files/device_path.h"
#include "files/files.h"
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

// `wide` in the ANSI code page. A code page that spells every character
// (UTF-8 under Windows' "Beta: Use Unicode UTF-8") refuses the best-fit
// flag and a default character, and needs neither; any other is asked for
// no look-alike. A text that could not be converted sets `*unconverted`:
// the folder it names would not be protected.
AnsiText WideToAnsi(const WideText& wide, bool* unconverted) {
    if (wide.empty()) return AnsiText();
    const bool everyCharacter = SpellsEveryCharacter(GetACP());
    const DWORD flags = everyCharacter ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* defaultCharacter = everyCharacter ? nullptr : kUnspellable;
    AnsiText text = ReadWholeText([&](char* buffer, unsigned long capacity) -> unsigned long {
        int written = WideCharToMultiByte(CP_ACP, flags, wide.c_str(), -1, buffer, static_cast<int>(capacity),
                                          defaultCharacter, nullptr);
        if (written > 0) return static_cast<unsigned long>(written - 1);  // without the terminator
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? capacity : 0;
    });
    if (text.empty()) *unconverted = true;
    return text;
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

// What a reading gathers beside the guard's lists, passed to every step.
struct GuardReading {
    // Something the guard protects could not be read or converted whole.
    bool incomplete = false;
    // Every loaded user's persistent drive mappings, the running user's too.
    std::vector<DriveMapping> mappings;
    // The drives' device names, read when a final path needs them.
    TextList driveDevices;
    bool driveDevicesRead = false;
    // The folders already added, and to which list: each is resolved once.
    std::vector<std::pair<const TextList*, WideText>> added;
};

AnsiText Converted(const WideText& wide, GuardReading* reading) {
    bool unconverted = false;
    AnsiText text = WideToAnsi(wide, &unconverted);
    if (unconverted) reading->incomplete = true;
    return text;
}

// How many drives DriveDevice follows: through every subst drive (a chain
// is never longer), or the drive's own device only.
constexpr int kThroughSubstDrives = 26;
constexpr int kOwnDevice = 1;

// The device that the drive of `path` ("X:...") ends at, through up to
// `substSteps` drives; empty for any other path or a device that cannot be
// read. Asked of the object manager only: no drive or server is reached.
AnsiText DriveDevice(const WideText& path, int substSteps, GuardReading* reading) {
    constexpr DWORD kDeviceLength = 1024;  // more than any device's name with a share's
    wchar_t drive[] = L"?:";
    wchar_t device[kDeviceLength];
    // A subst drive's device is "\??\" and the folder it stands for.
    for (int step = 0; step < substSteps && path.size() >= 2 && path[1] == L':'; ++step) {
        drive[0] = step == 0 ? path[0] : device[4];
        if (QueryDosDeviceW(drive, device, kDeviceLength) == 0) return AnsiText();
        if (wcsncmp(device, L"\\??\\", 4) != 0 || device[4] == 0 || device[5] != L':') {
            return Converted(device, reading);
        }
    }
    return AnsiText();
}

constexpr DWORD kNoDataAccess = 0;  // only names are read, granted on any folder
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

WideText FinalPathOf(HANDLE file, DWORD volumeForm) {
    struct Subject {
        HANDLE file;
        DWORD flags;
    } subject = {file, FILE_NAME_NORMALIZED | volumeForm};
    return ReadWholeWide(
        [](const void* pointer, wchar_t* buffer, unsigned long capacity) -> unsigned long {
            const Subject* asked = static_cast<const Subject*>(pointer);
            return GetFinalPathNameByHandleW(asked->file, buffer, capacity, asked->flags);
        },
        &subject);
}

// Where `path` resolves to, links followed, as a drive or share path; empty
// when it cannot be opened or read. A volume that the mount manager does not
// know (a RAM disk, a user-mode file system) refuses the drive-letter form:
// its device form is mapped back to the drive that names the device.
AnsiText FinalPath(const WideText& path, GuardReading* reading) {
    HANDLE file = CreateFileW(path.c_str(), kNoDataAccess, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return AnsiText();
    AnsiText final = PathFromFinalPath(Converted(FinalPathOf(file, VOLUME_NAME_DOS), reading));
    if (final.empty()) {
        const AnsiText device = Converted(FinalPathOf(file, VOLUME_NAME_NT), reading);
        if (!device.empty() && !reading->driveDevicesRead) {
            reading->driveDevices = ReadDriveDevices();
            reading->driveDevicesRead = true;
        }
        final = DrivePathOfDevicePath(device, reading->driveDevices);
    }
    CloseHandle(file);
    return final;
}

// The start of a reparse point's data (REPARSE_DATA_BUFFER, which the
// system's user-mode headers do not define): the tag, the data's length, a
// reserved word, then the substitute name's offset and length in bytes
// from the start of the path buffer, which follows the print name's offset
// and length, and for a symbolic link a word of flags.
constexpr size_t kReparseHeaderSize = 8;
constexpr size_t kMountPointBufferStart = kReparseHeaderSize + 8;
constexpr size_t kSymbolicLinkBufferStart = kReparseHeaderSize + 12;

// A link's target as stored in it, read from the link opened as itself:
// nothing is opened through it. Empty when it is no symbolic link or
// junction, or cannot be read.
WideText StoredLinkTarget(const WideText& link) {
    HANDLE file = CreateFileW(link.c_str(), kNoDataAccess, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return WideText();
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD length = 0;
    const bool read = DeviceIoControl(file, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &length, nullptr) != FALSE;
    CloseHandle(file);
    if (!read || length < kSymbolicLinkBufferStart) return WideText();
    DWORD tag = 0;
    WORD nameOffset = 0;
    WORD nameLength = 0;
    memcpy(&tag, data.data(), sizeof tag);
    memcpy(&nameOffset, data.data() + kReparseHeaderSize, sizeof nameOffset);
    memcpy(&nameLength, data.data() + kReparseHeaderSize + sizeof nameOffset, sizeof nameLength);
    size_t buffer = 0;
    if (tag == IO_REPARSE_TAG_SYMLINK) buffer = kSymbolicLinkBufferStart;
    if (tag == IO_REPARSE_TAG_MOUNT_POINT) buffer = kMountPointBufferStart;
    if (buffer == 0 || buffer + nameOffset + nameLength > length) return WideText();
    WideText target(nameLength / sizeof(wchar_t), L'\0');
    memcpy(&target[0], data.data() + buffer + nameOffset, target.size() * sizeof(wchar_t));
    return target;
}

// `folder` ("X:\...") as the share that a link on its way stands for, read
// from the links' stored targets: through such a link the long-name and
// final-path calls would wait out a server that does not answer. Empty
// when no link on the way names a share.
AnsiText ShareThroughLink(const WideText& folder, GuardReading* reading) {
    if (folder.size() < 4 || folder[1] != L':' || folder[2] != L'\\') return AnsiText();
    for (size_t cut = folder.find(L'\\', 3);; cut = folder.find(L'\\', cut + 1)) {
        const WideText step = folder.substr(0, cut);
        // A link's own attributes: the name is not followed.
        const DWORD attributes = GetFileAttributesW(step.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return AnsiText();
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            const AnsiText share = ShareOfLinkTarget(Converted(StoredLinkTarget(step), reading));
            if (!share.empty()) return share + (cut == WideText::npos ? AnsiText() : Converted(folder.substr(cut), reading));
        }
        if (cut == WideText::npos) return AnsiText();
    }
}

// True when `text` holds `name` from `start` on, compared as both the file
// system and the registry compare names: code unit by code unit, each as
// its upper case (the wide texts have no double-byte characters to keep
// whole).
bool HoldsNameAt(const WideText& text, size_t start, const WideText& name) {
    constexpr BOOL kIgnoreCase = TRUE;
    const int length = static_cast<int>(name.size());
    return start <= text.size() && text.size() - start >= name.size() &&
           CompareStringOrdinal(text.c_str() + start, length, name.c_str(), length, kIgnoreCase) == CSTR_EQUAL;
}

bool SameName(const WideText& text, const WideText& other) {
    return text.size() == other.size() && HoldsNameAt(text, 0, other);
}

// True when `folder` was added to `folders` before; notes it otherwise.
bool AddedBefore(const WideText& folder, const TextList* folders, GuardReading* reading) {
    for (const auto& added : reading->added) {
        if (added.first == folders && SameName(added.second, folder)) return true;
    }
    reading->added.emplace_back(folders, folder);
    return false;
}

// A folder as the system reports it, as each persistent mapping of its drive
// spells it on the share, and, on a local drive, in long form and as it
// resolves; the forms that could be read. A share's path, or one on a
// network drive or through a link to a share, is compared as reported: its
// server may not answer, and each call would wait out the network's
// time-outs with no window shown. The wide calls read every name, the code
// page's or not, and no '?' ever reaches one as a wildcard.
void AddEveryForm(WideText folder, TextList* folders, GuardReading* reading) {
    // Named with a trailing backslash, a link would show its target.
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    if (folder.empty() || AddedBefore(folder, folders, reading)) return;
    const AnsiText reported = Converted(folder, reading);
    folders->push_back(reported);
    // A drive that the user mapped in another logon session (the user's own,
    // seen from an elevated run), read from the user's registry.
    for (const AnsiText& share : ShareFormsOf(reported, reading->mappings)) folders->push_back(share);
    if (!IsLocalDevice(DriveDevice(folder, kThroughSubstDrives, reading))) {
        // A mapped drive's folder as its share spells it, which a line may
        // use instead; a subst drive's own device names no share.
        const AnsiText share = ShareOfDriveDevice(DriveDevice(folder.substr(0, 2), kOwnDevice, reading));
        if (!share.empty()) folders->push_back(share + Converted(folder.substr(2), reading));
        return;
    }
    const AnsiText linked = ShareThroughLink(folder, reading);
    if (!linked.empty()) {
        folders->push_back(linked);
        return;
    }
    // Only a short name's element holds a '~'; the final path spells every
    // other element as the volume keeps it.
    WideText longer;
    if (folder.find(L'~') != WideText::npos) {
        longer = ReadWholeWide(
            [](const void* subject, wchar_t* buffer, unsigned long capacity) -> unsigned long {
                return GetLongPathNameW(Wide(subject), buffer, capacity);
            },
            folder.c_str());
        if (!longer.empty() && longer != folder) folders->push_back(Converted(longer, reading));
    }
    const AnsiText final = FinalPath(longer.empty() ? folder : longer, reading);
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
void ReadProtectedFolders(RemovalGuard* guard, GuardReading* reading) {
    for (const wchar_t* name : kProtectedEnvironmentFolders) {
        AddEveryForm(EnvironmentFolder(name), &guard->protectedFolders, reading);
    }
    AddEveryForm(ReadWholeWide([](const void*, wchar_t* buffer,
                                  unsigned long capacity) -> unsigned long { return GetTempPathW(capacity, buffer); },
                               nullptr),
                 &guard->protectedFolders, reading);
}

// The Windows folder, with everything in it: nothing there was installed
// by an application (its Installer folder holds what repairs and removes
// every MSI product). False when it could not be read.
bool ReadProtectedTrees(TextList* trees, GuardReading* reading) {
    const WideText windows = WindowsFolder(false);
    AddEveryForm(windows, trees, reading);
    AddEveryForm(WindowsFolder(true), trees, reading);
    return !windows.empty();
}

// The text up to its last backslash: the folder that holds `path` (as the
// system reports a profile, without a trailing backslash).
WideText FolderAbove(const WideText& path) {
    const size_t cut = path.rfind(L'\\');
    return cut == WideText::npos ? WideText() : path.substr(0, cut);
}

// True when `path` lies inside `folder`.
bool LiesIn(const WideText& path, const WideText& folder) {
    return !folder.empty() && path.size() > folder.size() && path[folder.size()] == L'\\' &&
           HoldsNameAt(path, 0, folder);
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
bool ReadKnownFolders(RemovalGuard* guard, GuardReading* reading) {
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
    AddEveryForm(KnownFolder(manager.get(), FOLDERID_UserProfiles), &guard->profileFolders, reading);
    const WideText above = FolderAbove(profile);
    if (CanHoldProfiles(Converted(above, reading))) AddEveryForm(above, &guard->profileFolders, reading);
    for (UINT i = 0; i < count; ++i) {
        ComRef<IKnownFolder> folder;
        if (FAILED(manager->GetFolder(ids.get()[i], folder.Receive()))) continue;
        const WideText path = KnownFolder(folder.get(), KF_FLAG_DONT_VERIFY);
        if (path.empty()) continue;
        AddEveryForm(path, &guard->protectedFolders, reading);
        KF_CATEGORY category = KF_CATEGORY_VIRTUAL;
        if (!LiesIn(path, profile) && SUCCEEDED(folder->GetCategory(&category)) && category == KF_CATEGORY_PERUSER) {
            AddEveryForm(KnownFolder(folder.get(), kDefaultPlace), &guard->protectedFolders, reading);
        }
    }
    return true;
}

// The registry as the guard reads it: read only, nothing written.

// An open registry key, closed at the end of the scope.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (key_) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    // The system's answer: ERROR_SUCCESS, or why the key is not open.
    LSTATUS Open(HKEY parent, const WideText& path) {
        // The 64-bit view where there is one: the lists read here are
        // shared by both views, and a 32-bit process is never redirected.
        return RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key_);
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A key that is not there, or that this account may not read (another
// user's hive in a run that is not elevated, whose files this account
// cannot reach either), holds nothing for the guard; any other failure
// leaves what it holds unknown.
bool KeyIsUnread(LSTATUS status) {
    return status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && status != ERROR_ACCESS_DENIED;
}

// The names of `key`'s subkeys; false when they could not be read whole.
bool SubkeyNames(HKEY key, std::vector<WideText>* names) {
    constexpr DWORD kLongestKeyName = 256;  // the registry's own limit, terminator included
    for (DWORD index = 0;; ++index) {
        wchar_t name[kLongestKeyName];
        DWORD length = kLongestKeyName;
        const LSTATUS status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return true;
        if (status != ERROR_SUCCESS) return false;
        names->emplace_back(name, length);
    }
}

// A string value of `key` as stored, variables not expanded; empty when
// it is not there or no string.
WideText StoredText(HKEY key, const wchar_t* subkey, const wchar_t* name) {
    constexpr DWORD kStrings = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD size = 0;
    if (RegGetValueW(key, subkey, name, kStrings, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) {
        return WideText();
    }
    WideText text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size()) * static_cast<DWORD>(sizeof(wchar_t));
    if (RegGetValueW(key, subkey, name, kStrings, nullptr, &text[0], &size) != ERROR_SUCCESS) return WideText();
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

WideText Expanded(const WideText& text) {
    if (text.find(L'%') == WideText::npos) return text;
    return ReadWholeWide(
        [](const void* subject, wchar_t* buffer, unsigned long capacity) -> unsigned long {
            const DWORD length = ExpandEnvironmentStringsW(Wide(subject), buffer, capacity);
            // The length counts the terminator, or is the size asked for.
            return length == 0 ? 0 : length > capacity ? length : length - 1;
        },
        text.c_str());
}

constexpr wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kNetwork[] = L"Network";
constexpr wchar_t kClassesSuffix[] = L"_Classes";  // a user's classes, loaded beside the user's hive

// A profile that the system lists: its user's identifier and its folder.
struct ListedProfile {
    WideText sid;
    WideText folder;
};

// Every profile in the system's profile list, wherever it lies, into the
// guard's profiles. False when the list could not be read.
bool ReadProfileList(RemovalGuard* guard, std::vector<ListedProfile>* profiles, GuardReading* reading) {
    RegistryKey list;
    const LSTATUS status = list.Open(HKEY_LOCAL_MACHINE, kProfileList);
    if (status == ERROR_FILE_NOT_FOUND) return true;
    std::vector<WideText> sids;
    if (status != ERROR_SUCCESS || !SubkeyNames(list.get(), &sids)) return false;
    for (const WideText& sid : sids) {
        const WideText folder = Expanded(StoredText(list.get(), sid.c_str(), L"ProfileImagePath"));
        if (folder.empty()) continue;
        AddEveryForm(folder, &guard->profiles, reading);
        profiles->push_back({sid, folder});
    }
    return true;
}

// The drives that `user` (a user's key: HKCU, or a hive under HKEY_USERS)
// keeps mapped: "Network\<letter>\RemotePath". False when they could not be
// read.
bool ReadMappings(HKEY user, const WideText& network, GuardReading* reading) {
    RegistryKey key;
    const LSTATUS status = key.Open(user, network);
    if (status != ERROR_SUCCESS) return !KeyIsUnread(status);
    std::vector<WideText> letters;
    if (!SubkeyNames(key.get(), &letters)) return false;
    for (const WideText& letter : letters) {
        const wchar_t upper = letter.empty() ? 0 : static_cast<wchar_t>(letter[0] & ~0x20);
        if (letter.size() != 1 || upper < L'A' || upper > L'Z') continue;
        const WideText remote = StoredText(key.get(), letter.c_str(), L"RemotePath");
        if (!remote.empty()) reading->mappings.push_back({static_cast<char>(letter[0]), Converted(remote, reading)});
    }
    return true;
}

// The folder of `sid`'s profile in the profile list; empty when not listed.
WideText ProfileOf(const WideText& sid, const std::vector<ListedProfile>& profiles) {
    for (const ListedProfile& profile : profiles) {
        if (SameName(profile.sid, sid)) return profile.folder;
    }
    return WideText();
}

// Every loaded user's own folders (User Shell Folders), each expanded with
// that user's profile, into the guard's protected folders: an elevated run
// reads the administrator's known folders, not those of the user who asked
// for it. A value that names its profile when the profile is not listed is
// left: it cannot be placed. False when a hive's folders could not be read.
bool ReadUsersFolders(RemovalGuard* guard, const std::vector<ListedProfile>& profiles, GuardReading* reading) {
    RegistryKey users;
    std::vector<WideText> sids;
    if (users.Open(HKEY_USERS, WideText()) != ERROR_SUCCESS || !SubkeyNames(users.get(), &sids)) return false;
    bool read = true;
    const WideText classes = kClassesSuffix;
    for (const WideText& sid : sids) {
        if (sid.size() > classes.size() && HoldsNameAt(sid, sid.size() - classes.size(), classes)) continue;
        const WideText profile = ProfileOf(sid, profiles);
        RegistryKey folders;
        const LSTATUS status = folders.Open(users.get(), sid + L"\\" + kUserShellFolders);
        if (status != ERROR_SUCCESS) {
            read = read && !KeyIsUnread(status);
            continue;
        }
        constexpr DWORD kLongestValueName = 16384;  // the registry's own limit
        std::vector<wchar_t> name(kLongestValueName);
        for (DWORD index = 0;; ++index) {
            DWORD length = kLongestValueName;
            const LSTATUS value =
                RegEnumValueW(folders.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (value == ERROR_NO_MORE_ITEMS) break;
            if (value != ERROR_SUCCESS) {
                read = false;
                break;
            }
            const WideText stored = StoredText(folders.get(), nullptr, name.data());
            const WideText placed = WithProfileFolder(stored, profile);
            if (profile.empty() && placed != stored) continue;
            AddEveryForm(Expanded(placed), &guard->protectedFolders, reading);
        }
    }
    return read;
}

// Every loaded user's persistent drive mappings, the running user's first.
bool ReadEveryMapping(GuardReading* reading) {
    bool read = ReadMappings(HKEY_CURRENT_USER, kNetwork, reading);
    RegistryKey users;
    std::vector<WideText> sids;
    if (users.Open(HKEY_USERS, WideText()) != ERROR_SUCCESS || !SubkeyNames(users.get(), &sids)) return false;
    for (const WideText& sid : sids) read = ReadMappings(users.get(), sid + L"\\" + kNetwork, reading) && read;
    return read;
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
    RemovalGuard guard;
    GuardReading reading;
    guard.machineNames = MachineNames();
    // The mappings first: every folder read after them is given its share
    // forms.
    const bool mappingsRead = ReadEveryMapping(&reading);
    ReadProtectedFolders(&guard, &reading);
    const bool treesRead = ReadProtectedTrees(&guard.protectedTrees, &reading);
    const bool knownRead = ReadKnownFolders(&guard, &reading);
    std::vector<ListedProfile> profiles;
    const bool profilesRead = ReadProfileList(&guard, &profiles, &reading);
    const bool usersRead = profilesRead && ReadUsersFolders(&guard, profiles, &reading);
    guard.complete = mappingsRead && treesRead && knownRead && usersRead && !reading.incomplete;
    return guard;
}
