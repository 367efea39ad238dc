#include "tree_removal.h"

#include <windows.h>

#include "files/path_absence.h"
#include "files_in_use.h"
#include "tree_check.h"

namespace {

// How long a folder still there after its script is looked at again, and
// how often.
constexpr DWORD kSettleMs = 5000;
constexpr DWORD kLookAgainMs = 100;

// Read by the same rule as every other "is it gone".
bool IsGone(const WideText& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return AbsenceFromError(GetLastError()) == PathAbsence::kNothingThere;
}

LinkCalls WideLinkCalls() {
    LinkCalls calls;
    calls.removeFolder = [](const WideText& path) { return RemoveDirectoryW(path.c_str()) != FALSE; };
    calls.deleteFile = [](const WideText& path) { return DeleteFileW(path.c_str()) != FALSE; };
    return calls;
}

// Deletes one file, a read-only one too, as the interpreter's removal does.
void DeleteLeftFile(const WideText& path) {
    if (DeleteFileW(path.c_str()) || GetLastError() != ERROR_ACCESS_DENIED) return;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
    if (SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) DeleteFileW(path.c_str());
}

// One pass over what is left below `top` and `top` itself: the files of each
// folder, then the folders from the deepest up. A link is removed as itself
// where the platform can, otherwise left with every folder above it.
void RemoveWhatIsLeft(const WideText& top, const RemovalPlatform& platform) {
    std::vector<WideText> pending(1, top), folders;
    std::vector<ListedEntry> entries;
    const LinkCalls links = WideLinkCalls();
    while (!pending.empty()) {
        const WideText folder = pending.back();
        pending.pop_back();
        folders.push_back(folder);
        entries.clear();
        if (!ListFolder(folder, &entries)) continue;
        for (const ListedEntry& entry : entries) {
            const WideText path = folder + L"\\" + entry.name;
            if (entry.isLink) {
                RemoveLinks({FoundLink{path, entry.isFolder}}, links, platform);
            } else if (entry.isFolder) {
                pending.push_back(path);
            } else {
                DeleteLeftFile(path);
            }
        }
    }
    // Listed before their subfolders, removed after them.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) RemoveDirectoryW(folder->c_str());
}

}  // namespace

bool RemoveLinksInside(const AnsiText& fullPath) {
    const WideText top = ExtendedFormOf(fullPath);
    if (top.empty()) return false;
    const RemovalPlatform platform = PlatformFor(top);
    // Only listed: the check before has opened every entry.
    TreeAccess listing;
    listing.list = ListFolder;
    listing.probe = [](const WideText&, bool) { return EntryProbe(); };
    const TreeCheck found = CheckTree(top, listing, platform);
    if (Blocks(found)) return false;
    return RemoveLinks(found.links, WideLinkCalls(), platform);
}

bool FinishRemoval(const AnsiText& fullPath) {
    const WideText top = ExtendedFormOf(fullPath);
    if (top.empty()) return false;
    if (IsGone(top)) return true;
    const RemovalPlatform platform = PlatformFor(top);
    const DWORD started = GetTickCount();
    for (;;) {
        RemoveWhatIsLeft(top, platform);
        if (IsGone(top)) return true;
        if (GetTickCount() - started >= kSettleMs) return false;
        Sleep(kLookAgainMs);
    }
}
