#include "tree_check.h"

#include <algorithm>

#include "files/path_absence.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

const char* BlockReasonName(BlockReason reason) {
    switch (reason) {
        case BlockReason::kNone: return "nothing blocks";
        case BlockReason::kNotSharingDelete: return "in use by a handle that does not share delete, or holds it for deletion";
        case BlockReason::kRunningOrMapped: return "a running program or a mapped file";
        case BlockReason::kHeldWherePending: return "held open where its deletion would stay pending";
        case BlockReason::kUnmarkFailed: return "its deletion mark could not be taken back";
        case BlockReason::kUnreachable: return "cannot be reached";
        case BlockReason::kLinkNotRemovable: return "a link this system cannot remove as itself";
        case BlockReason::kDeletionPending: return "deletion pending: deleted, and still held open by a program";
        case BlockReason::kDeniedOrPending: return "access denied, or deletion pending";
        case BlockReason::kAccessDenied: return "access denied (an access list or a protected folder)";
    }
    return "unknown";
}

bool DeletionStaysPending(const DeletionFacts& facts) {
    if (facts.underWine || !facts.volumeFlagsRead || !facts.volumeUnlinksPosix) return true;
    if (facts.systemBuild < kFirstBuildDeletingPosix) return true;
    return facts.onShare || facts.driveType != kFixedDrive;
}

namespace {

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

}  // namespace

bool IsSameOrBelow(const WideText& path, const WideText& folder) {
    if (path.empty() || folder.empty() || path.size() < folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        if (AsciiUpper(path[i]) != AsciiUpper(folder[i])) return false;
    }
    return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

bool IsSharePath(const WideText& path) {
    const WideText::size_type kPrefixLength = 8;
    return path.size() >= kPrefixLength && std::equal(path.begin(), path.begin() + kPrefixLength, L"\\\\?\\UNC\\");
}

bool ProbesWithNoSharing(bool isFolder, const RemovalPlatform& platform) {
    return !isFolder && platform.deletionStaysPending;
}

BlockReason JudgeEntry(bool isFolder, const EntryProbe& probe, const RemovalPlatform& platform) {
    switch (probe.open) {
        case OpenOutcome::kFailed:
            return BlockReason::kUnreachable;
        case OpenOutcome::kGone:
            return BlockReason::kNone;
        case OpenOutcome::kDeletePending:
            return BlockReason::kDeletionPending;
        case OpenOutcome::kAccessDenied:
            return BlockReason::kDeniedOrPending;
        case OpenOutcome::kDeniedLasting:
            return BlockReason::kAccessDenied;
        case OpenOutcome::kSharingViolation:
            // Seen only by an open with no sharing: every other handle shares
            // delete, yet the name would stay until they close.
            if (ProbesWithNoSharing(isFolder, platform) && probe.othersShareDelete) {
                return BlockReason::kHeldWherePending;
            }
            return BlockReason::kNotSharingDelete;
        case OpenOutcome::kOpened:
            break;
    }
    // A folder held with every sharing (a window or a watcher on it) lets go
    // once it is marked deleted; its own mark would only say whether it is
    // empty.
    if (isFolder) return BlockReason::kNone;
    switch (probe.mark) {
        case MarkOutcome::kRefused: return BlockReason::kRunningOrMapped;
        case MarkOutcome::kUnmarkFailed: return BlockReason::kUnmarkFailed;
        case MarkOutcome::kMarked:
        case MarkOutcome::kNotTried: break;
    }
    return BlockReason::kNone;
}

bool MayClearByItself(BlockReason reason) {
    return reason == BlockReason::kNotSharingDelete || reason == BlockReason::kHeldWherePending ||
           reason == BlockReason::kRunningOrMapped || reason == BlockReason::kDeletionPending ||
           reason == BlockReason::kDeniedOrPending || reason == BlockReason::kAccessDenied;
}

bool SingleFileBlocks(BlockReason reason) {
    return reason != BlockReason::kNone && reason != BlockReason::kAccessDenied;
}

namespace {

BlockReason ProbeAndJudge(const WideText& path, bool isFolder, bool isLink, const TreeAccess& access,
                          const RemovalPlatform& platform) {
    for (int attempt = 1;; ++attempt) {
        const BlockReason reason = JudgeEntry(isFolder, access.probe(access.context, path, isFolder, isLink), platform);
        if (!MayClearByItself(reason) || attempt == kProbeTries) return reason;
        if (access.pause) access.pause(access.context);
    }
}

}  // namespace

bool ListingReadWhole(bool firstCall, unsigned long error) {
    return error == kErrorNoMoreFiles || (firstCall && error == kErrorFileNotFound);
}

BlockReason JudgeListedEntry(const WideText& path, bool isFolder, bool isLink, const TreeAccess& access,
                             const RemovalPlatform& platform) {
    if (isLink && !platform.removesLinksAsThemselves) return BlockReason::kLinkNotRemovable;
    // A link is probed as itself: it must go as its own entry.
    return ProbeAndJudge(path, isFolder, isLink, access, platform);
}

TreeCheck CheckTree(const WideText& top, const TreeAccess& access, const RemovalPlatform& platform) {
    TreeCheck check;
    auto blocked = [&check](const WideText& path, BlockReason reason) {
        if (reason == BlockReason::kNone) return false;
        check.blockingPath = path;
        check.reason = reason;
        return true;
    };
    check.folders = 1;
    if (blocked(top, ProbeAndJudge(top, true, false, access, platform))) return check;
    // Folders wait in a list rather than on the stack, so a deep tree needs
    // no deep recursion.
    std::vector<WideText> pending(1, top);
    std::vector<ListedEntry> entries;
    while (!pending.empty()) {
        const WideText folder = pending.back();
        pending.pop_back();
        entries.clear();
        if (!access.list(access.context, folder, &entries)) {
            blocked(folder, BlockReason::kUnreachable);
            return check;
        }
        for (const ListedEntry& entry : entries) {
            const WideText path = folder + L"\\" + entry.name;
            if (entry.isLink) {
                check.links.push_back(FoundLink{path, entry.isFolder});
            } else if (entry.isFolder) {
                ++check.folders;
                pending.push_back(path);
            } else {
                ++check.files;
                check.bytes += entry.bytes;
            }
            if (blocked(path, JudgeListedEntry(path, entry.isFolder, entry.isLink, access, platform))) return check;
        }
    }
    return check;
}

WideText ExtendedLengthPath(const WideText& fullPath) {
    const bool drive =
        fullPath.size() >= 3 && IsAsciiLetter(fullPath[0]) && fullPath[1] == L':' && IsSeparator(fullPath[2]);
    const bool share = !drive && fullPath.size() > 2 && IsSeparator(fullPath[0]) && IsSeparator(fullPath[1]) &&
                       !IsSeparator(fullPath[2]);
    if (!drive && !share) return WideText();
    WideText result = drive ? L"\\\\?\\" : L"\\\\?\\UNC\\";
    const size_t start = result.size();
    // '/' read as '\', repeated separators folded and trailing ones dropped:
    // the extended form is taken literally by the system.
    for (size_t i = drive ? 0 : 2; i < fullPath.size(); ++i) {
        const bool separator = IsSeparator(fullPath[i]);
        if (separator && result.back() == L'\\') continue;
        result += separator ? L'\\' : fullPath[i];
    }
    while (result.size() > start && result.back() == L'\\') result.pop_back();
    if (drive) {
        if (result.size() == start + 2) result += L'\\';  // the drive's root keeps its backslash
        return result;
    }
    // "\\?\..." and "\\.\...", whose separators are folded above, are device paths, not shares.
    const wchar_t first = result[start];
    if ((first == L'?' || first == L'.') && (result.size() == start + 1 || result[start + 1] == L'\\')) {
        return WideText();
    }
    return result;
}
