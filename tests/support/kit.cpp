/*
 * Makes junctions and symbolic links with Windows calls and reports success only once the system
 * shows a link that resolves to its target. MakeJunction and MakeSymbolicLink both end in
 * CheckedLink, which takes a wrong result away again. MakeTestLinks builds its set from
 * MakeJunction, after RemoveTestLinks has cleared an earlier one. Reasons pass up unchanged as
 * text, so a caller has only to test for emptiness.
 */
#include "kit.h"

#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>

#include <cstddef>
#include <vector>

#include "fixture.h"
#include "platform.h"
#include "scoped_handle.h"

namespace testsupport {

namespace {

constexpr char kKitVariable[] = "WINAPPS_KIT";
// The native prefix of a junction's substitute name.
constexpr wchar_t kNativePrefix[] = L"\\??\\";
// The mount point layout of REPARSE_DATA_BUFFER (ntifs.h, not a user-mode
// header): the tag, the data length, and the two names in one buffer.
struct MountPointBuffer {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    WCHAR names[1];
};
// The tag, data length and reserved word come before the data.
constexpr size_t kReparseHeaderBytes = offsetof(MountPointBuffer, substituteOffset);
// Also accepted by Windows 10 1703 and later without the privilege, where
// Developer Mode is on; older systems refuse the flag itself.
constexpr DWORD kUnprivilegedLink = 0x2;
constexpr DWORD kFolderLink = 0x1;

std::wstring Wide(const std::string& text) {
    // The first call only measures. The length is passed explicitly, so no terminating null is
    // counted, and an empty text gives 0 and an empty result.
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

using Handle = testsupport::ScopedHandle;

std::string ErrorText(const char* what, DWORD error) { return std::string(what) + " (error " + std::to_string(error) + ")"; }

// The system's resolved form of `path`, following links; empty when it
// cannot be opened.
std::string ResolvedPath(const std::string& path) {
    // No access right is needed to ask for a path, and FILE_FLAG_BACKUP_SEMANTICS is what lets
    // CreateFile open a folder.
    Handle handle(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return std::string();
    char resolved[1024] = {};
    DWORD n = GetFinalPathNameByHandleA(handle.get(), resolved, sizeof resolved, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // When the buffer is too small the call returns the size it needs, so a count that does not
    // fit is a failure too.
    return n > 0 && n < sizeof resolved ? std::string(resolved, n) : std::string();
}

bool IsReparsePoint(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the reparse test, so a missing path
    // has to be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Empty when `link` is a link that resolves to `target`; otherwise takes
// away what was made and says why.
std::string CheckedLink(const std::string& link, const std::string& target, bool folder) {
    std::string reason;
    if (!IsReparsePoint(link)) {
        reason = "the link made at " + link + " does not show as a link";
    } else if (ResolvedPath(link).empty() || ResolvedPath(link) != ResolvedPath(target)) {
        reason = "the link made at " + link + " does not lead to " + target;
    }
    if (reason.empty()) return reason;
    // RemoveLinkItself also returns false for a link it could not remove. The second test keeps
    // the plain deletes below away from anything that still shows as a link. RemoveDirectoryA in
    // turn takes only an empty folder.
    if (!RemoveLinkItself(link) && !IsReparsePoint(link)) {
        // Not a link to the system: an ordinary empty entry of our own.
        if (folder) {
            RemoveDirectoryA(link.c_str());
        } else {
            DeleteFileA(link.c_str());
        }
    }
    return reason;
}

// CSIDL_FLAG_DONT_VERIFY means the path may name a folder that does not exist; MakeJunction then
// cannot resolve it and says so.
std::string ShellFolder(int csidl) {
    char path[MAX_PATH + 1] = {};
    // Never with CSIDL_FLAG_CREATE: Wine's shell makes a missing user
    // folder a link to the host's $HOME.
    if (FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return std::string();
    }
    return path;
}

// MakeTestLinks pairs these with its `targets` by index, so both lists must keep the same order
// and length.
const char* const kTestLinkNames[] = {"documents", "profile", "folder"};

}  // namespace

bool RunsFromKit() {
    char value[MAX_PATH + 1] = {};
    DWORD n = GetEnvironmentVariableA(kKitVariable, value, sizeof value);
    // A value too long for the buffer returns the size it needs, which still counts as set; an
    // empty value returns 0 and counts as not set.
    return n > 0;
}

std::string MakeJunction(const std::string& link, const std::string& target) {
    // Resolved before the folder is made, so a missing target leaves nothing behind to take away.
    const std::string full = ResolvedPath(target);
    if (full.empty()) return "the junction's target " + target + " cannot be opened";
    if (!CreateDirectoryA(link.c_str(), nullptr)) return ErrorText(("could not make the folder " + link).c_str(), GetLastError());
    // The target in its plain DOS form, from the resolved "\\?\C:\...".
    std::wstring print = Wide(full.rfind("\\\\?\\", 0) == 0 ? full.substr(4) : full);
    std::wstring substitute = kNativePrefix + print;
    const size_t substituteBytes = substitute.size() * sizeof(WCHAR);
    const size_t printBytes = print.size() * sizeof(WCHAR);
    // Both names, each followed by a terminating null.
    const size_t namesBytes = substituteBytes + printBytes + 2 * sizeof(WCHAR);
    // For C:\winapps-tests\link-target the print name has 28 characters (56 bytes) and the
    // substitute name 32 (64 bytes). The names then take 64 + 56 + 4 = 124 bytes and start at
    // offset 16, which makes a buffer of 140 bytes. dataLength leaves out the 8 header bytes and
    // is 132; printOffset is 66, just past the first name's null.
    std::vector<BYTE> buffer(offsetof(MountPointBuffer, names) + namesBytes, 0);
    auto* data = reinterpret_cast<MountPointBuffer*>(buffer.data());
    data->tag = IO_REPARSE_TAG_MOUNT_POINT;
    data->dataLength = static_cast<WORD>(buffer.size() - kReparseHeaderBytes);
    data->substituteOffset = 0;
    data->substituteLength = static_cast<WORD>(substituteBytes);
    data->printOffset = static_cast<WORD>(substituteBytes + sizeof(WCHAR));
    data->printLength = static_cast<WORD>(printBytes);
    // The terminating nulls are not copied: the buffer was filled with zeros and the sizes leave
    // room for them.
    memcpy(data->names, substitute.c_str(), substituteBytes);
    memcpy(reinterpret_cast<BYTE*>(data->names) + data->printOffset, print.c_str(), printBytes);

    // Kept outside the block, as closing the handle may replace the thread's last error.
    DWORD error = ERROR_SUCCESS;
    {
        // The handle is opened without sharing, so it must be closed at the end of this block
        // before the folder can be removed or CheckedLink can open it.
        Handle folder(CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        DWORD returned = 0;
        if (!folder.valid()) {
            error = GetLastError();
        } else if (!DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr)) {
            error = GetLastError();
        }
    }
    if (error != ERROR_SUCCESS) {
        RemoveDirectoryA(link.c_str());
        return ErrorText("this system did not make a junction with FSCTL_SET_REPARSE_POINT", error);
    }
    return CheckedLink(link, target, true);
}

std::string MakeSymbolicLink(const std::string& link, const std::string& target, bool folder) {
    const DWORD kind = folder ? kFolderLink : 0;
    if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), kind | kUnprivilegedLink)) {
        DWORD error = GetLastError();
        // A system that does not know the unprivileged flag answers ERROR_INVALID_PARAMETER; the
        // link is then asked for again with the folder bit alone.
        if (error == ERROR_INVALID_PARAMETER && CreateSymbolicLinkA(link.c_str(), target.c_str(), kind)) {
            error = ERROR_SUCCESS;
        }
        if (error == ERROR_PRIVILEGE_NOT_HELD) {
            return "making a symbolic link needs the right to create symbolic links (an administrator, "
                   "or Developer Mode), which this account lacks";
        }
        if (error != ERROR_SUCCESS) return ErrorText("this system did not make a symbolic link", error);
    }
    return CheckedLink(link, target, folder);
}

bool RemoveLinkItself(const std::string& link) {
    // Wine ignores FILE_FLAG_OPEN_REPARSE_POINT: the handle would be the
    // target's.
    if (!RemovesLinksAsThemselves() || !IsReparsePoint(link)) return false;
    Handle handle(CreateFileA(link.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    // The attributes come from the open handle, not from the path, so the check covers the very
    // object that will be deleted. A handle that landed on the target lacks the reparse bit and is
    // refused.
    if (!GetFileInformationByHandle(handle.get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    // This only marks the link; it disappears when the handle closes on return.
    return SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

std::string MakeTestLinks() {
    // MakeJunction fails where its folder already exists, so links from an earlier run have to go
    // first.
    RemoveTestLinks();
    const std::string documents = ShellFolder(CSIDL_PERSONAL);
    const std::string profile = ShellFolder(CSIDL_PROFILE);
    if (documents.empty() || profile.empty()) return "the user's Documents or profile folder is not known";
    const std::string links = JoinPath(kTestsRoot, "links");
    const std::string target = JoinPath(kTestsRoot, "link-target");
    // The results of both calls are ignored: an existing folder is fine, and a missing one makes
    // MakeJunction fail with a reason.
    CreateDirectoryA(links.c_str(), nullptr);
    CreateDirectoryA(target.c_str(), nullptr);
    const std::string targets[] = {documents, profile, target};
    for (size_t i = 0; i < sizeof targets / sizeof targets[0]; ++i) {
        std::string reason = MakeJunction(JoinPath(links, kTestLinkNames[i]), targets[i]);
        if (!reason.empty()) {
            // All or nothing: when the third link fails, the first two are taken away as well.
            RemoveTestLinks();
            return reason;
        }
    }
    return std::string();
}

void RemoveTestLinks() {
    const std::string links = JoinPath(kTestsRoot, "links");
    for (const char* name : kTestLinkNames) RemoveLinkItself(JoinPath(links, name));
    // Succeeds only on an empty folder, so `links` stays while a link in it could not be removed.
    // The link-target folder is left in place.
    RemoveDirectoryA(links.c_str());
}

}  // namespace testsupport
