#include "handle_removal.h"

#include "folder_rules.h"

namespace {

bool IsFolder(const EntryFacts& facts) { return (facts.attributes & kDirectoryAttribute) != 0; }

bool IsLink(const EntryFacts& facts) { return IsLinkOrJunction(facts.attributes, facts.reparseTag); }

// What one pass carries from entry to entry.
struct Pass {
    const HandleCalls& calls;
    bool plainMarkOnly;  // the system does not know the extended mark
    bool byPath;         // the file system refuses opens relative to a handle
    bool checks = false;  // the one pass, which is the check: a denial is waited out too
};

// Marks a held entry deleted. Where only the plain mark is known, a
// read-only entry has its bit cleared first and set again if the mark is
// refused; a file that other names reach is left, its attributes being
// theirs too.
bool MarkDeleted(HeldEntry entry, const EntryFacts& facts, Pass* pass) {
    if (!pass->plainMarkOnly) {
        const MarkResult result = pass->calls.mark(pass->calls.context, entry, DeletionMark::kExtended);
        if (result != MarkResult::kClassUnknown) return result == MarkResult::kMarked;
        pass->plainMarkOnly = true;
    }
    if ((facts.attributes & kReadOnlyAttribute) == 0) {
        return pass->calls.mark(pass->calls.context, entry, DeletionMark::kPlain) == MarkResult::kMarked;
    }
    if (!IsFolder(facts) && facts.names > 1) return false;
    if (!pass->calls.setAttributes(pass->calls.context, entry, facts.attributes & ~kReadOnlyAttribute)) return false;
    if (pass->calls.mark(pass->calls.context, entry, DeletionMark::kPlain) == MarkResult::kMarked) return true;
    pass->calls.setAttributes(pass->calls.context, entry, facts.attributes);
    return false;
}

// A held folder whose entries are being removed: the pass's listed names
// from `next` to `end`, all of them after `begin`.
struct Level {
    HeldEntry folder;
    WideText path;
    EntryFacts facts;
    size_t begin, next, end;
};

// Opens an entry of a held folder as itself, again while another handle is
// in the way (and, for the one pass, while access is denied or a deletion
// pending, which a program ending clears), and by its path once the file
// system has refused a relative open (then for every entry). kNotHeld when
// it cannot be opened.
HeldEntry OpenListed(const Level& level, const WideText& name, bool asFolder, EntryFacts* facts, Pass* pass,
                     HeldOpen* outcome = nullptr) {
    for (int attempt = 1;; ++attempt) {
        OpenedEntry opened;
        if (!pass->byPath) {
            opened = pass->calls.open(pass->calls.context, level.folder, name, asFolder, facts);
            pass->byPath = opened.outcome == HeldOpen::kRelativeRefused;
        }
        if (pass->byPath) opened = pass->calls.openPath(pass->calls.context, level.path + L"\\" + name, asFolder, facts);
        if (outcome) *outcome = opened.outcome;
        if (opened.outcome == HeldOpen::kOpened) return opened.entry;
        const bool mayClear =
            opened.outcome == HeldOpen::kBusy || (pass->checks && opened.outcome == HeldOpen::kDenied);
        if (!mayClear || attempt == kProbeTries) return kNotHeld;
        pass->calls.pause(pass->calls.context);
    }
}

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

bool RemoveHeldTree(HeldEntry top, const WideText& topPath, const EntryFacts& topFacts, const HandleCalls& calls,
                    const RemovalPlatform& platform, HeldRemoval what) {
    const bool everything = what == HeldRemoval::kEverything;
    Pass pass{calls, false, false};
    bool whole = true;  // every folder listed, every link gone
    // Folders wait in a list rather than on the stack, so a deep tree needs
    // no deep recursion; each stays held until its entries are done, and
    // their listings follow each other in one list, the deepest last.
    std::vector<ListedName> names;
    std::vector<Level> levels;
    if (!calls.list(calls.context, top, &names)) return false;
    levels.push_back(Level{top, topPath, topFacts, 0, 0, names.size()});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.end) {
            if (everything) MarkDeleted(level.folder, level.facts, &pass);
            if (level.folder != top) calls.close(calls.context, level.folder);
            while (names.size() > level.begin) names.pop_back();
            levels.pop_back();
            continue;
        }
        const ListedName& listed = names[level.next++];
        const bool link = IsLink(listed.facts);
        const bool folder = IsFolder(listed.facts) && !link;
        if (!OpensListedEntry(listed.facts, platform)) {
            whole = false;
            continue;
        }
        // Only links and the folders that may hold them concern the links' removal.
        if (!everything && !folder && !link) continue;
        EntryFacts held;
        const HeldEntry entry = OpenListed(level, listed.name, folder, &held, &pass);
        if (entry == kNotHeld) {
            whole = whole && !(folder || link);
            continue;
        }
        // `listed` and `level` are not used past this point: the lists may grow.
        const HeldAction action = DecideHeldEntry(listed.facts, held, platform);
        if (action == HeldAction::kEnter) {
            const size_t begin = names.size();
            const WideText path = level.path + L"\\" + listed.name;
            if (calls.list(calls.context, entry, &names)) {
                levels.push_back(Level{entry, path, held, begin, begin, names.size()});
                continue;
            }
            while (names.size() > begin) names.pop_back();
            whole = false;
        } else if (action == HeldAction::kDelete && (everything || IsLink(held))) {
            if (!MarkDeleted(entry, held, &pass) && IsLink(held)) whole = false;
        } else if (IsLink(held) || link) {
            whole = false;
        }
        calls.close(calls.context, entry);
    }
    return whole;
}

namespace {

// Closes every held entry, deepest first; with `remove`, a folder is marked
// just before its close.
void CloseNodes(HeldTree* tree, Pass* pass, bool remove) {
    for (size_t i = tree->nodes.size(); i-- > 0;) {
        const HeldNode& node = tree->nodes[i];
        if (remove && node.folder) MarkDeleted(node.entry, node.facts, pass);
        pass->calls.close(pass->calls.context, node.entry);
    }
    tree->nodes.clear();
}

// True when a mark of `node` was refused rather than left out on purpose:
// a read-only file that other names reach keeps its bit for them where
// only the plain mark is known.
bool MarkMayBeRefused(const HeldNode& node, const Pass& pass) {
    return !(pass.plainMarkOnly && (node.facts.attributes & kReadOnlyAttribute) != 0 && node.facts.names > 1);
}

// Leaves the pass refused at `path`, with nothing held.
bool Refused(HeldTree* tree, const WideText& path, Pass* pass) {
    tree->refusedPath = path;
    CloseNodes(tree, pass, false);
    return false;
}

// Leaves an entry past the bound to the walks, checked first.
bool LeftToTheWalks(const UnheldEntry& entry, const UnheldCheck& check, HeldTree* tree) {
    ++tree->unheld;
    return !check.inUse || !check.inUse(check.context, entry);
}

}  // namespace

bool HoldTree(HeldEntry top, const WideText& topPath, const EntryFacts& topFacts, const HandleCalls& calls,
              const RemovalPlatform& platform, size_t bound, const UnheldCheck& unheldCheck, HeldTree* tree) {
    Pass pass{calls, false, false, true};
    tree->nodes.push_back(HeldNode{top, topFacts, true, false, false});
    std::vector<ListedName> names;
    std::vector<Level> levels;
    if (!calls.list(calls.context, top, &names)) return Refused(tree, topPath, &pass);
    levels.push_back(Level{top, topPath, topFacts, 0, 0, names.size()});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.end) {
            while (names.size() > level.begin) names.pop_back();
            levels.pop_back();
            continue;
        }
        const ListedName& listed = names[level.next++];
        const WideText path = level.path + L"\\" + listed.name;
        const bool link = IsLink(listed.facts);
        const bool folder = IsFolder(listed.facts) && !link;
        if (!OpensListedEntry(listed.facts, platform)) return Refused(tree, path, &pass);
        const UnheldEntry unheld{path, IsFolder(listed.facts), link};
        if (tree->nodes.size() >= bound) {
            if (!LeftToTheWalks(unheld, unheldCheck, tree)) return Refused(tree, path, &pass);
            continue;
        }
        EntryFacts held;
        HeldOpen outcome = HeldOpen::kFailed;
        const HeldEntry entry = OpenListed(level, listed.name, folder, &held, &pass, &outcome);
        if (outcome == HeldOpen::kNoMoreHandles) {
            // The system's own bound: what is left goes to the walks.
            bound = tree->nodes.size();
            if (!LeftToTheWalks(unheld, unheldCheck, tree)) return Refused(tree, path, &pass);
            continue;
        }
        // Deleted since the listing, by whoever held it: nothing of it to hold.
        if (outcome == HeldOpen::kGone) continue;
        if (entry == kNotHeld) return Refused(tree, path, &pass);
        // `listed` and `level` are not used past this point: the lists may grow.
        const HeldAction action = DecideHeldEntry(listed.facts, held, platform);
        tree->nodes.push_back(HeldNode{entry, held, action == HeldAction::kEnter, false, false});
        if (action == HeldAction::kLeave) return Refused(tree, path, &pass);
        if (action != HeldAction::kEnter) continue;
        const size_t begin = names.size();
        if (!calls.list(calls.context, entry, &names)) return Refused(tree, path, &pass);
        levels.push_back(Level{entry, path, held, begin, begin, names.size()});
    }
    return true;
}

bool MarkHeldTree(HeldTree* tree, const HandleCalls& calls) {
    Pass pass{calls, false, false};
    for (HeldNode& node : tree->nodes) {
        if (node.folder) continue;
        node.marked = MarkDeleted(node.entry, node.facts, &pass);
        // A program that has just ended may still be mapped for a moment.
        for (int attempt = 1; !node.marked && attempt < kProbeTries && MarkMayBeRefused(node, pass); ++attempt) {
            calls.pause(calls.context);
            node.marked = MarkDeleted(node.entry, node.facts, &pass);
        }
        const bool readOnly = (node.facts.attributes & kReadOnlyAttribute) != 0;
        node.readOnlyCleared = node.marked && pass.plainMarkOnly && readOnly;
        // A read-only file that other names reach is left to the walks, as
        // the finishing pass leaves it.
        if (node.marked || !MarkMayBeRefused(node, pass)) continue;
        TakeBackMarks(tree, calls);
        return false;
    }
    return true;
}

void TakeBackMarks(HeldTree* tree, const HandleCalls& calls) {
    for (HeldNode& node : tree->nodes) {
        if (!node.marked) continue;
        calls.mark(calls.context, node.entry, DeletionMark::kTakenBack);
        if (node.readOnlyCleared) calls.setAttributes(calls.context, node.entry, node.facts.attributes);
        node.marked = node.readOnlyCleared = false;
    }
}

bool MarkHeldParts(const std::vector<HeldPart>& parts) {
    for (size_t i = 0; i < parts.size(); ++i) {
        if (MarkHeldTree(parts[i].tree, *parts[i].calls)) continue;
        while (i-- > 0) TakeBackMarks(parts[i].tree, *parts[i].calls);
        return false;
    }
    return true;
}

void CloseHeldTree(HeldTree* tree, const HandleCalls& calls, bool remove) {
    Pass pass{calls, false, false};
    CloseNodes(tree, &pass, remove);
}
