#include "folder_plan.h"

#include <windows.h>

#include "files/files.h"
#include "wide_files.h"

// The link rule's values are the system's.
static_assert(kNoAttributes == INVALID_FILE_ATTRIBUTES, "attributes that could not be read");
static_assert(kReparsePointAttribute == FILE_ATTRIBUTE_REPARSE_POINT, "the reparse-point attribute");
static_assert(kSymbolicLinkTag == IO_REPARSE_TAG_SYMLINK && kMountPointTag == IO_REPARSE_TAG_MOUNT_POINT,
              "the link tags");
static_assert(IsReparseTagNameSurrogate(kSymbolicLinkTag) && IsReparseTagNameSurrogate(kMountPointTag) &&
                  (kSymbolicLinkTag & kMountPointTag & kNameSurrogateTag) != 0,
              "the name-surrogate bit");

namespace {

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
    facts.longFullPath = GetLongFullPath(path);
    if (facts.longFullPath.empty()) return facts;
    // Named with a trailing backslash, a link shows its target's attributes.
    const AnsiText bare = WithoutTrailingBackslashes(facts.longFullPath);
    facts.attributes = GetFileAttributesA(bare.c_str());
    facts.reparseTag = ReparseTag(bare);
    facts.finalPath = GetFinalPath(bare);
    return facts;
}

}  // namespace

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
        judged.extendedPath = ExtendedFormOf(judged.path);
        judged.extendedResolved = ExtendedFormOf(judged.resolvedPath);
        if (!judged.extendedPath.empty()) judged.platform = PlatformFor(judged.extendedPath);
    }
    return judged;
}

bool WillRemoveFolder(const JudgedFolder& folder) {
    return folder.present && folder.verdict == FolderVerdict::kRemovable && !folder.path.empty();
}

bool FolderLeft(const JudgedFolder& folder) {
    return folder.refusedByText || !PathIsGone(folder.path.empty() ? folder.line : folder.path);
}

