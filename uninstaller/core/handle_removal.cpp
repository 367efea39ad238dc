#include "handle_removal.h"

#include <utility>

#include "folder_rules.h"

namespace {

bool IsFolder(const EntryFacts& facts) { return (facts.attributes & kDirectoryAttribute) != 0; }

bool IsLink(const EntryFacts& facts) { return IsLinkOrJunction(facts.attributes, facts.reparseTag); }

// What one pass carries from entry to entry.
struct Pass {
    const HandleCalls& calls;
    bool plainMarkOnly;  // the system does not know the extended mark
};

// Marks a held entry deleted. Where only the plain mark is known, a
// read-only entry has its bit cleared first and set again if the mark is
// refused; a file that other names reach is left, its attributes being
// theirs too.
bool MarkDeleted(HeldEntry entry, const EntryFacts& facts, Pass* pass) {
    if (!pass->plainMarkOnly) {
        const MarkResult result = pass->calls.mark(entry, DeletionMark::kExtended);
        if (result != MarkResult::kClassUnknown) return result == MarkResult::kMarked;
        pass->plainMarkOnly = true;
    }
    if ((facts.attributes & kReadOnlyAttribute) == 0) {
        return pass->calls.mark(entry, DeletionMark::kPlain) == MarkResult::kMarked;
    }
    if (!IsFolder(facts) && facts.names > 1) return false;
    if (!pass->calls.setAttributes(entry, facts.attributes & ~kReadOnlyAttribute)) return false;
    if (pass->calls.mark(entry, DeletionMark::kPlain) == MarkResult::kMarked) return true;
    pass->calls.setAttributes(entry, facts.attributes);
    return false;
}

// A held folder whose entries are being removed.
struct Level {
    HeldEntry folder;
    EntryFacts facts;
    std::vector<ListedName> entries;
    size_t next;
};

}  // namespace

bool OpensListedEntry(const EntryFacts& listed, const RemovalPlatform& platform) {
    return platform.removesLinksAsThemselves || !IsLink(listed);
}

HeldAction DecideHeldEntry(const EntryFacts& listed, const EntryFacts& held, const RemovalPlatform& platform) {
    if (held.attributes == kNoAttributes) return HeldAction::kLeave;
    if (IsLink(held)) return platform.removesLinksAsThemselves ? HeldAction::kDelete : HeldAction::kLeave;
    // Listed as a link, and no link now: replaced since, or its target.
    if (IsLink(listed)) return HeldAction::kLeave;
    // Another kind now: the next listing sees what it has become.
    if (IsFolder(listed) != IsFolder(held)) return HeldAction::kLeave;
    if (!platform.removesLinksAsThemselves && listed.fileId != 0 && held.fileId != 0 &&
        listed.fileId != held.fileId) {
        return HeldAction::kLeave;
    }
    return IsFolder(held) ? HeldAction::kEnter : HeldAction::kDelete;
}

bool IsCheckedTop(const EntryFacts& held, const WideText& finalPath, const WideText& checkedFinalPath) {
    return held.attributes != kNoAttributes && IsFolder(held) && !IsLink(held) && !finalPath.empty() &&
           finalPath == checkedFinalPath;
}

void RemoveHeldTree(HeldEntry top, const HandleCalls& calls, const RemovalPlatform& platform) {
    Pass pass{calls, false};
    // Folders wait in a list rather than on the stack, so a deep tree needs
    // no deep recursion; each stays held until its entries are done.
    std::vector<Level> levels;
    levels.push_back(Level{top, calls.read(top), {}, 0});
    if (!calls.list(top, &levels.back().entries)) return;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            MarkDeleted(level.folder, level.facts, &pass);
            if (level.folder != top) calls.close(level.folder);
            levels.pop_back();
            continue;
        }
        const ListedName& listed = level.entries[level.next++];
        if (!OpensListedEntry(listed.facts, platform)) continue;
        const HeldEntry entry = calls.open(level.folder, listed.name, IsFolder(listed.facts) && !IsLink(listed.facts));
        if (entry == kNotHeld) continue;
        const EntryFacts held = calls.read(entry);
        switch (DecideHeldEntry(listed.facts, held, platform)) {
            case HeldAction::kEnter: {
                Level inner{entry, held, {}, 0};
                if (calls.list(entry, &inner.entries)) {
                    levels.push_back(std::move(inner));  // `level` is not used past this point
                    continue;
                }
                break;
            }
            case HeldAction::kDelete:
                MarkDeleted(entry, held, &pass);
                break;
            case HeldAction::kLeave:
                break;
        }
        calls.close(entry);
    }
}
