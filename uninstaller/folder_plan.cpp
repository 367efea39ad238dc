#include "folder_plan.h"

#include <windows.h>

#include "files/files.h"
#include "text/whole_text.h"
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

// The full path the system opens for `line`, through the wide call, which
// reads every path the system can; empty where it gives none or one that code
// page 936 cannot spell.
AnsiText SystemFullPath(const AnsiText& line) {
    const WideText wide = WideOfText(line);
    if (wide.empty()) return AnsiText();
    return TextOfWide(ReadWholeTextOf<wchar_t>([&](wchar_t* buffer, unsigned long capacity) {
        return GetFullPathNameW(wide.c_str(), capacity, buffer, nullptr);
    }));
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
    // The text and its full path settle most refusals before anything of
    // what is there is read.
    judged.fullPath = SystemFullPath(line);
    judged.verdict = CheckFolderLine(line, judged.fullPath, guard);
    judged.refusedByText = judged.verdict != FolderVerdict::kRemovable;
    if (judged.refusedByText) return judged;
    judged.present = IsDirectory(judged.fullPath);
    const FolderFacts facts = ReadFolderFacts(judged.fullPath);
    judged.verdict = CheckFolderWithFacts(judged.fullPath, facts, guard);
    if (judged.verdict == FolderVerdict::kRemovable) {
        judged.resolvedPath = PathFromFinalPath(facts.finalPath);
        judged.path = RemovalTopOf(WithoutTrailingBackslashes(facts.longFullPath), judged.resolvedPath);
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
    return folder.refusedByText || !PathIsGone(folder.path.empty() ? folder.fullPath : folder.path);
}

JudgedFile JudgeSingleFile(const AnsiText& line) {
    JudgedFile judged;
    judged.line = line;
    if (line.empty()) return judged;
    const AnsiText fullPath = SystemFullPath(line);
    judged.verdict = JudgeLinePath(line, fullPath, true);
    if (judged.verdict == LinePath::kUsable) judged.path = fullPath;
    return judged;
}

bool WillDeleteFile(const JudgedFile& file) { return !file.path.empty(); }

bool FileLeft(const JudgedFile& file) {
    if (file.line.empty()) return false;
    return file.verdict != LinePath::kUsable || !PathIsGone(file.path);
}

