#include "handle_removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "folder_rules.h"
#include "folder_sequence.h"

namespace {

const RemovalPlatform kWindows{false, true};
const RemovalPlatform kWine{true, false};

std::string Narrow(const WideText& text) { return std::string(text.begin(), text.end()); }

// ---- One opened entry ----------------------------------------------------------

constexpr unsigned long kFile = 0x20;  // FILE_ATTRIBUTE_ARCHIVE, as a plain file shows
constexpr unsigned long kFolder = kDirectoryAttribute;
constexpr unsigned long kReparse = kReparsePointAttribute;
constexpr unsigned long kPlaceholderTag = 0x9000001A;  // a cloud file: a reparse point that is no link

EntryFacts Facts(unsigned long attributes, unsigned long tag, unsigned long long id) {
    EntryFacts facts;
    facts.attributes = attributes;
    facts.reparseTag = tag;
    facts.fileId = id;
    return facts;
}

TEST(DecideHeldEntry, ActsOnWhatTheHandleReportsAndLeavesWhatChangedSinceTheListing) {
    const EntryFacts file = Facts(kFile, 0, 7), folder = Facts(kFolder, 0, 8);
    const EntryFacts junction = Facts(kFolder | kReparse, kMountPointTag, 9);
    const EntryFacts fileLink = Facts(kFile | kReparse, kSymbolicLinkTag, 10);
    const EntryFacts wineFolderLink = Facts(kFolder | kReparse, 0, 11);  // Wine: the bit, no tag
    const EntryFacts placeholder = Facts(kFolder | kReparse, kPlaceholderTag, 8);
    const struct {
        const char* name;
        EntryFacts listed, held;
        RemovalPlatform platform;
        HeldAction expected;
    } cases[] = {
        {"file as listed", file, file, kWindows, HeldAction::kDelete},
        {"folder as listed", folder, folder, kWindows, HeldAction::kEnter},
        {"folder as listed, Wine", folder, folder, kWine, HeldAction::kEnter},
        {"a cloud placeholder folder is a folder", placeholder, placeholder, kWindows, HeldAction::kEnter},
        {"junction as listed", junction, junction, kWindows, HeldAction::kDelete},
        {"file link as listed", fileLink, fileLink, kWindows, HeldAction::kDelete},
        // Planted between the listing and the open: the handle is the link.
        {"folder replaced by a junction", folder, junction, kWindows, HeldAction::kDelete},
        {"file replaced by a folder link", file, junction, kWindows, HeldAction::kDelete},
        {"folder replaced by a file link", folder, fileLink, kWindows, HeldAction::kDelete},
        {"a link where links cannot go", folder, wineFolderLink, kWine, HeldAction::kLeave},
        // Under Wine the open follows a link: the handle is its target's.
        {"folder replaced by a link, Wine", folder, Facts(kFolder, 0, 99), kWine, HeldAction::kLeave},
        {"file replaced by a folder link, Wine", file, Facts(kFolder, 0, 99), kWine, HeldAction::kLeave},
        {"file replaced by a file link, Wine", file, Facts(kFile, 0, 99), kWine, HeldAction::kLeave},
        {"identity not reported, Wine", Facts(kFile, 0, 0), Facts(kFile, 0, 99), kWine, HeldAction::kDelete},
        // On Windows a plain entry opened inside a held folder is inside it,
        // whichever it is.
        {"another file by now", file, Facts(kFile, 0, 99), kWindows, HeldAction::kDelete},
        {"a link replaced by a folder", junction, folder, kWindows, HeldAction::kLeave},
        {"a file now a folder", file, folder, kWindows, HeldAction::kLeave},
        {"a folder now a file", folder, file, kWindows, HeldAction::kLeave},
        {"unreadable", file, EntryFacts(), kWindows, HeldAction::kLeave},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecideHeldEntry(c.listed, c.held, c.platform), c.expected) << c.name;
    }
    EXPECT_TRUE(OpensListedEntry(junction, kWindows));
    EXPECT_FALSE(OpensListedEntry(wineFolderLink, kWine)) << "opened, it would be its target";
    EXPECT_TRUE(OpensListedEntry(file, kWine));
}

TEST(IsCheckedTop, OnlyTheFolderThatWasCheckedAtTheSamePlace) {
    const WideText checked = L"\\\\?\\C:\\ProgramData\\App";
    const struct {
        const char* name;
        EntryFacts held;
        WideText finalPath;
        bool expected;
    } cases[] = {
        {"still the checked folder", Facts(kFolder, 0, 1), checked, true},
        {"another plain folder at the same place", Facts(kFolder, 0, 2), checked, true},
        {"a cloud placeholder", Facts(kFolder | kReparse, kPlaceholderTag, 1), checked, true},
        // Opened as itself, a junction's final path is its own.
        {"replaced by a junction", Facts(kFolder | kReparse, kMountPointTag, 3), checked, false},
        {"replaced by a folder link", Facts(kFolder | kReparse, kSymbolicLinkTag, 3), checked, false},
        // Under Wine the handle is the target's: only its place tells.
        {"replaced by a link, Wine", Facts(kFolder, 0, 4), L"\\\\?\\C:\\Windows\\System32", false},
        {"a folder above it now a link", Facts(kFolder, 0, 1), L"\\\\?\\D:\\Elsewhere\\App", false},
        {"a file now", Facts(kFile, 0, 5), checked, false},
        {"unreadable", EntryFacts(), checked, false},
        {"its place unreadable", Facts(kFolder, 0, 1), L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsCheckedTop(c.held, c.finalPath, checked), c.expected) << c.name;
    EXPECT_FALSE(IsCheckedTop(Facts(kFolder, 0, 1), L"", L"")) << "nothing checked";
}

// ---- A fake file system whose objects keep their identity ------------------------

// The kinds of a fake entry.
enum class Kind { kFolder, kFile, kReadOnlyFile, kReadOnlyTwoNames, kHeldFile, kFolderLink, kFileLink };

struct FakeEntry {
    const wchar_t* path;
    Kind kind;
    const wchar_t* target;  // of a link
};

struct Node {
    size_t parent;  // kNoNode for the drive
    WideText name;
    Kind kind = Kind::kFolder;
    bool deleted = false;
    bool readOnly = false;
    WideText target;
    bool marked = false;  // where the mark deletes at the close
};

constexpr size_t kNoNode = static_cast<size_t>(-1);

bool IsLinkKind(Kind kind) { return kind == Kind::kFolderLink || kind == Kind::kFileLink; }
bool IsFolderKind(Kind kind) { return kind == Kind::kFolder || kind == Kind::kFolderLink; }

bool Below(const WideText& path, const WideText& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == L'\\';
}

// A handle names an object, not a path: what is moved or replaced after an
// open leaves the handle on the object it had. On Windows an entry opens as
// itself and a link reports its tag; under Wine the open of a link gives its
// target, whose facts the handle reports, and the listing shows a folder
// link's reparse bit without a tag and a file link as its target.
struct FakeDisk {
    std::vector<Node> nodes{Node{kNoNode, L"C:", Kind::kFolder, false, false, L""}};  // identity: index + 1
    std::map<HeldEntry, size_t> handles;
    HeldEntry lastHandle = kNotHeld;
    bool windows = true;
    bool extendedMark = true;
    bool refusesRelative = false;  // a file system that takes no open relative to a handle
    std::map<WideText, int> busyOpens;  // opens of that path that meet another handle first
    std::map<WideText, int> deniedOpens;  // opens of that path denied first (a pending deletion)
    std::set<WideText> goneOnOpen;        // listed, then deleted by another program before the open
    int pauses = 0;
    size_t refusesMarksOf = kNoNode;  // this node's next marks are refused, as a watcher's handle does
    int refusesMarks = 0;
    std::vector<WideText> listed, opened, pathsOpened, marked, attributesSet;
    std::vector<DeletionMark> marks;
    // As the system does: a mark deletes the entry when its last handle
    // closes, and a folder takes no mark while it still holds a name.
    bool deletesOnClose = false;
    int handlesLeft = -1;  // how many more opens the system gives handles for; -1: no end
    std::vector<std::string> events;  // "open ", "mark ", "unmark ", "close " and the path
    // After the listing of `swapWhen`, `swapped` is moved into C:\Moved and
    // `swapIn` is put in its place.
    WideText swapWhen, swapped;
    FakeEntry swapIn{nullptr, Kind::kFile, nullptr};

    WideText Path(size_t i) const {
        if (nodes[i].deleted) return WideText();
        std::vector<size_t> chain;
        for (size_t up = i; up != kNoNode; up = nodes[up].parent) chain.push_back(up);
        WideText path;
        for (auto up = chain.rbegin(); up != chain.rend(); ++up) path += (path.empty() ? L"" : L"\\") + nodes[*up].name;
        return path;
    }
    size_t Child(size_t folder, const WideText& name) const {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].parent == folder && !nodes[i].deleted && nodes[i].name == name) return i;
        }
        return kNoNode;
    }
    size_t Find(const WideText& path) const {
        if (path.compare(0, 2, L"C:") != 0) return kNoNode;
        size_t node = 0;
        for (size_t at = 2; node != kNoNode && at < path.size();) {
            const size_t end = std::min(path.find(L'\\', at + 1), path.size());
            node = Child(node, path.substr(at + 1, end - at - 1));
            at = end;
        }
        return node;
    }
    bool HasChildren(size_t folder) const {
        for (const Node& node : nodes) {
            if (node.parent == folder && !node.deleted) return true;
        }
        return false;
    }
    size_t Add(const FakeEntry& entry) {
        const WideText path = entry.path;
        const size_t cut = path.rfind(L'\\');
        Node node{Find(path.substr(0, cut)), path.substr(cut + 1), entry.kind, false,
                  entry.kind == Kind::kReadOnlyFile || entry.kind == Kind::kReadOnlyTwoNames,
                  entry.target ? entry.target : L""};
        nodes.push_back(node);
        return nodes.size() - 1;
    }
    HeldEntry Hold(size_t node) {
        handles[++lastHandle] = node;
        return lastHandle;
    }
    EntryFacts HandleFacts(size_t i) const {
        const Node& node = nodes[i];
        EntryFacts facts;
        facts.attributes = (IsFolderKind(node.kind) ? kFolder : kFile) | (node.readOnly ? kReadOnlyAttribute : 0);
        if (IsLinkKind(node.kind)) {
            facts.attributes |= kReparse;
            facts.reparseTag = node.kind == Kind::kFolderLink ? kMountPointTag : kSymbolicLinkTag;
        }
        facts.fileId = i + 1;
        facts.names = node.kind == Kind::kReadOnlyTwoNames ? 2 : 1;
        return facts;
    }
    EntryFacts ListingFacts(size_t i) const {
        const Node& node = nodes[i];
        if (windows || !IsLinkKind(node.kind)) return HandleFacts(i);
        const size_t target = Find(node.target);
        EntryFacts facts = target != kNoNode ? HandleFacts(target) : EntryFacts();
        if (node.kind == Kind::kFolderLink) facts = Facts(kFolder | kReparse, 0, facts.fileId);
        return facts;
    }

    // As itself on Windows, its target under Wine.
    OpenedEntry OpenNode(size_t node, EntryFacts* facts) {
        if (node != kNoNode && !windows && IsLinkKind(nodes[node].kind)) node = Find(nodes[node].target);
        if (node == kNoNode) return OpenedEntry{kNotHeld, HeldOpen::kFailed};
        if (handlesLeft == 0) return OpenedEntry{kNotHeld, HeldOpen::kNoMoreHandles};
        if (handlesLeft > 0) --handlesLeft;
        int& busy = busyOpens[Path(node)];
        if (nodes[node].kind == Kind::kHeldFile || busy > 0) {
            --busy;
            return OpenedEntry{kNotHeld, HeldOpen::kBusy};
        }
        int& denied = deniedOpens[Path(node)];
        if (denied > 0) {
            --denied;
            return OpenedEntry{kNotHeld, HeldOpen::kDenied};
        }
        if (goneOnOpen.count(Path(node))) {
            nodes[node].deleted = true;
            return OpenedEntry{kNotHeld, HeldOpen::kGone};
        }
        opened.push_back(Path(node));
        events.push_back("open " + Narrow(Path(node)));
        *facts = HandleFacts(node);
        return OpenedEntry{Hold(node), HeldOpen::kOpened};
    }

    OpenedEntry OpenInside(HeldEntry folder, const WideText& name, EntryFacts* facts) {
        if (refusesRelative) return OpenedEntry{kNotHeld, HeldOpen::kRelativeRefused};
        const size_t at = handles.at(folder);
        return OpenNode(nodes[at].deleted ? kNoNode : Child(at, name), facts);
    }
    OpenedEntry OpenPath(const WideText& path, EntryFacts* facts) {
        pathsOpened.push_back(path);
        return OpenNode(Find(path), facts);
    }
    bool List(HeldEntry folder, std::vector<ListedName>* entries) {
        const size_t at = handles.at(folder);
        if (nodes[at].kind != Kind::kFolder || nodes[at].deleted) return false;  // a link opened as itself lists nothing
        const WideText path = Path(at);
        listed.push_back(path);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].parent == at && !nodes[i].deleted) entries->push_back(ListedName{nodes[i].name, ListingFacts(i)});
        }
        if (path == swapWhen) {
            nodes[Find(swapped)].parent = Find(L"C:\\Moved");
            Add(swapIn);
        }
        return true;
    }
    MarkResult Mark(HeldEntry entry, DeletionMark mark) {
        marks.push_back(mark);
        if (mark == DeletionMark::kExtended && !extendedMark) return MarkResult::kClassUnknown;
        const size_t i = handles.at(entry);
        if (mark == DeletionMark::kTakenBack) {
            events.push_back("unmark " + Narrow(Path(i)));
            nodes[i].marked = false;
            return MarkResult::kMarked;
        }
        if (refusesMarks > 0 && i == refusesMarksOf) {
            --refusesMarks;
            return MarkResult::kRefused;
        }
        if (nodes[i].kind == Kind::kFolder && HasChildren(i)) return MarkResult::kRefused;
        if (mark == DeletionMark::kPlain && nodes[i].readOnly) return MarkResult::kRefused;
        marked.push_back(Path(i));
        events.push_back("mark " + Narrow(Path(i)));
        if (deletesOnClose) {
            nodes[i].marked = true;
        } else {
            nodes[i].deleted = true;
        }
        return MarkResult::kMarked;
    }
    bool SetAttributes(HeldEntry entry, unsigned long attributes) {
        const size_t i = handles.at(entry);
        attributesSet.push_back(Path(i));
        nodes[i].readOnly = (attributes & kReadOnlyAttribute) != 0;
        return true;
    }

    void Close(HeldEntry entry) {
        const size_t i = handles.at(entry);
        handles.erase(entry);
        if (!deletesOnClose) return;
        events.push_back("close " + Narrow(Path(i)));
        bool held = false;
        for (const auto& handle : handles) held = held || handle.second == i;
        if (nodes[i].marked && !held) nodes[i].deleted = true;
    }

    static FakeDisk* Of(const void* context) { return const_cast<FakeDisk*>(static_cast<const FakeDisk*>(context)); }

    HandleCalls Calls() {
        HandleCalls calls;
        calls.context = this;
        calls.open = [](const void* c, HeldEntry folder, const WideText& name, bool, EntryFacts* facts) {
            return Of(c)->OpenInside(folder, name, facts);
        };
        calls.openPath = [](const void* c, const WideText& path, bool, EntryFacts* facts) {
            return Of(c)->OpenPath(path, facts);
        };
        calls.pause = [](const void* c) { ++Of(c)->pauses; };
        calls.list = [](const void* c, HeldEntry folder, std::vector<ListedName>* entries) {
            return Of(c)->List(folder, entries);
        };
        calls.mark = [](const void* c, HeldEntry entry, DeletionMark mark) { return Of(c)->Mark(entry, mark); };
        calls.setAttributes = [](const void* c, HeldEntry entry, unsigned long attributes) {
            return Of(c)->SetAttributes(entry, attributes);
        };
        calls.close = [](const void* c, HeldEntry entry) { Of(c)->Close(entry); };
        return calls;
    }

    std::vector<WideText> LeftBelow(const WideText& top) const {
        std::vector<WideText> left;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const WideText path = Path(i);
            if (!path.empty() && (path == top || Below(path, top))) left.push_back(path);
        }
        std::sort(left.begin(), left.end());
        return left;
    }
};

const WideText kTop = L"C:\\App";
const WideText kAdmin = L"C:\\Admin";  // a folder only an administrator may change

// ---- The finishing pass ------------------------------------------------------------

struct PassCase {
    const char* name;
    RemovalPlatform platform;
    bool extendedMark;  // the system knows the extended mark (not Wine 8, nor Windows before 1809)
    std::vector<FakeEntry> tree;  // below C:\App
    int depth;                    // a chain of that many folders below C:\App, a file at its end
    const wchar_t* swapWhen;      // after this folder's listing...
    const wchar_t* swapped;       // ...this entry is moved away...
    FakeEntry swapIn;             // ...and this one put in its place
    std::vector<const wchar_t*> left;  // what stays of C:\App
};

const FakeEntry kNoSwap{nullptr, Kind::kFile, nullptr};

void RunPass(const PassCase& c) {
    SCOPED_TRACE(c.name);
    FakeDisk disk;
    disk.windows = c.platform.removesLinksAsThemselves;
    disk.extendedMark = c.extendedMark;
    disk.Add({L"C:\\App", Kind::kFolder, nullptr});
    disk.Add({L"C:\\Moved", Kind::kFolder, nullptr});
    disk.Add({L"C:\\Admin", Kind::kFolder, nullptr});
    disk.Add({L"C:\\Admin\\secret.txt", Kind::kReadOnlyFile, nullptr});
    disk.Add({L"C:\\Admin\\inner", Kind::kFolder, nullptr});
    disk.Add({L"C:\\Admin\\inner\\deep.txt", Kind::kFile, nullptr});
    const size_t adminNodes = 4;
    for (const FakeEntry& entry : c.tree) disk.Add(entry);
    size_t chain = disk.Find(kTop);
    for (int level = 0; level < c.depth; ++level) {
        disk.nodes.push_back(Node{chain, L"d", Kind::kFolder, false, false, L""});
        chain = disk.nodes.size() - 1;
    }
    if (c.depth > 0) disk.nodes.push_back(Node{chain, L"f.txt", Kind::kFile, false, false, L""});
    if (c.swapWhen) {
        disk.swapWhen = c.swapWhen;
        disk.swapped = c.swapped;
        disk.swapIn = c.swapIn;
    }

    const HeldEntry top = disk.Hold(disk.Find(kTop));
    RemoveHeldTree(top, kTop, disk.HandleFacts(disk.Find(kTop)), disk.Calls(), c.platform, HeldRemoval::kEverything);
    disk.handles.erase(top);

    std::vector<WideText> left(c.left.begin(), c.left.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(disk.LeftBelow(kTop), left);
    EXPECT_TRUE(disk.handles.empty()) << "a handle was left open";
    EXPECT_EQ(disk.LeftBelow(kAdmin).size(), adminNodes) << "the link's target lost an entry";
    for (const WideText& path : disk.listed) EXPECT_FALSE(path == kAdmin || Below(path, kAdmin)) << "listed " << Narrow(path);
    for (const WideText& path : disk.attributesSet) EXPECT_FALSE(Below(path, kAdmin)) << "changed " << Narrow(path);
    // Where the system opens a link as itself, its target is never opened;
    // under Wine the open follows it, and the handle is only looked at.
    if (c.platform.removesLinksAsThemselves) {
        for (const WideText& path : disk.opened) EXPECT_FALSE(path == kAdmin || Below(path, kAdmin)) << Narrow(path);
    }
    if (!c.extendedMark) {
        EXPECT_EQ(std::count(disk.marks.begin(), disk.marks.end(), DeletionMark::kExtended), 1)
            << "the extended mark was asked again once unknown";
    }
    // The extended mark ignores the read-only bit: nothing is changed then.
    if (c.extendedMark) {
        EXPECT_TRUE(disk.attributesSet.empty());
    }
}

TEST(RemoveHeldTree, RemovesTheTreeThroughItsHandlesAndNeverEntersALink) {
    const PassCase cases[] = {
        {"plain tree", kWindows, true,
         {{L"C:\\App\\a.txt", Kind::kFile, nullptr}, {L"C:\\App\\sub", Kind::kFolder, nullptr},
          {L"C:\\App\\sub\\b.txt", Kind::kFile, nullptr}, {L"C:\\App\\sub\\empty", Kind::kFolder, nullptr}},
         0, nullptr, nullptr, kNoSwap, {}},
        {"plain tree, Wine", kWine, false,
         {{L"C:\\App\\a.txt", Kind::kFile, nullptr}, {L"C:\\App\\sub", Kind::kFolder, nullptr},
          {L"C:\\App\\sub\\b.txt", Kind::kFile, nullptr}},
         0, nullptr, nullptr, kNoSwap, {}},
        // Planted between the listing of C:\App and the open of its entry.
        {"junction appearing between listing and removal", kWindows, true,
         {{L"C:\\App\\sub", Kind::kFolder, nullptr}, {L"C:\\App\\sub\\a.txt", Kind::kFile, nullptr},
          {L"C:\\App\\b.txt", Kind::kFile, nullptr}},
         0, L"C:\\App", L"C:\\App\\sub", {L"C:\\App\\sub", Kind::kFolderLink, L"C:\\Admin"}, {}},
        {"junction appearing between listing and removal, Wine", kWine, false,
         {{L"C:\\App\\sub", Kind::kFolder, nullptr}, {L"C:\\App\\sub\\a.txt", Kind::kFile, nullptr},
          {L"C:\\App\\b.txt", Kind::kFile, nullptr}},
         0, L"C:\\App", L"C:\\App\\sub", {L"C:\\App\\sub", Kind::kFolderLink, L"C:\\Admin"},
         {L"C:\\App", L"C:\\App\\sub"}},
        {"junction appearing deeper, plain marks", kWindows, false,
         {{L"C:\\App\\x", Kind::kFolder, nullptr}, {L"C:\\App\\x\\y", Kind::kFolder, nullptr},
          {L"C:\\App\\x\\y\\z", Kind::kFolder, nullptr}},
         0, L"C:\\App\\x\\y", L"C:\\App\\x\\y\\z", {L"C:\\App\\x\\y\\z", Kind::kFolderLink, L"C:\\Admin"}, {}},
        {"a file replaced by a folder link", kWindows, true,
         {{L"C:\\App\\a.txt", Kind::kFile, nullptr}}, 0, L"C:\\App", L"C:\\App\\a.txt",
         {L"C:\\App\\a.txt", Kind::kFolderLink, L"C:\\Admin"}, {}},
        {"a file replaced by a folder link, Wine", kWine, false,
         {{L"C:\\App\\a.txt", Kind::kFile, nullptr}}, 0, L"C:\\App", L"C:\\App\\a.txt",
         {L"C:\\App\\a.txt", Kind::kFolderLink, L"C:\\Admin"}, {L"C:\\App", L"C:\\App\\a.txt"}},
        {"a file replaced by a file link", kWindows, true,
         {{L"C:\\App\\a.txt", Kind::kFile, nullptr}}, 0, L"C:\\App", L"C:\\App\\a.txt",
         {L"C:\\App\\a.txt", Kind::kFileLink, L"C:\\Admin\\secret.txt"}, {}},
        {"a file replaced by a file link, Wine", kWine, false,
         {{L"C:\\App\\a.txt", Kind::kFile, nullptr}}, 0, L"C:\\App", L"C:\\App\\a.txt",
         {L"C:\\App\\a.txt", Kind::kFileLink, L"C:\\Admin\\secret.txt"}, {L"C:\\App", L"C:\\App\\a.txt"}},
        {"links there when listed", kWindows, true,
         {{L"C:\\App\\docs", Kind::kFolderLink, L"C:\\Admin"},
          {L"C:\\App\\secret.lnk", Kind::kFileLink, L"C:\\Admin\\secret.txt"}},
         0, nullptr, nullptr, kNoSwap, {}},
        {"a folder link there when listed, Wine", kWine, false,
         {{L"C:\\App\\docs", Kind::kFolderLink, L"C:\\Admin"}, {L"C:\\App\\a.txt", Kind::kFile, nullptr}}, 0,
         nullptr, nullptr, kNoSwap, {L"C:\\App", L"C:\\App\\docs"}},
        {"a junction replaced by a folder after the listing", kWindows, true,
         {{L"C:\\App\\docs", Kind::kFolderLink, L"C:\\Admin"}}, 0, L"C:\\App", L"C:\\App\\docs",
         {L"C:\\App\\docs", Kind::kFolder, nullptr}, {L"C:\\App", L"C:\\App\\docs"}},
        {"read-only files", kWindows, true,
         {{L"C:\\App\\ro.txt", Kind::kReadOnlyFile, nullptr}, {L"C:\\App\\two.txt", Kind::kReadOnlyTwoNames, nullptr}},
         0, nullptr, nullptr, kNoSwap, {}},
        // With the plain mark the bit is cleared first, but never on a file
        // that another name reaches.
        {"read-only files, plain marks", kWine, false,
         {{L"C:\\App\\ro.txt", Kind::kReadOnlyFile, nullptr}, {L"C:\\App\\two.txt", Kind::kReadOnlyTwoNames, nullptr}},
         0, nullptr, nullptr, kNoSwap, {L"C:\\App", L"C:\\App\\two.txt"}},
        {"an entry that cannot be opened leaves the folders above it", kWindows, true,
         {{L"C:\\App\\sub", Kind::kFolder, nullptr}, {L"C:\\App\\sub\\held.txt", Kind::kHeldFile, nullptr},
          {L"C:\\App\\sub\\free.txt", Kind::kFile, nullptr}, {L"C:\\App\\other", Kind::kFolder, nullptr}},
         0, nullptr, nullptr, kNoSwap, {L"C:\\App", L"C:\\App\\sub", L"C:\\App\\sub\\held.txt"}},
        {"a deep tree", kWindows, true, {}, 1000, nullptr, nullptr, kNoSwap, {}},
        {"a deep tree, Wine", kWine, false, {}, 1000, nullptr, nullptr, kNoSwap, {}},
    };
    for (const PassCase& c : cases) RunPass(c);
}

// The top is marked last, and a folder that cannot be listed is left whole.
TEST(RemoveHeldTree, MarksEachFolderAfterItsEntriesAndLeavesAnUnlistableOne) {
    FakeDisk disk;
    disk.Add({L"C:\\App", Kind::kFolder, nullptr});
    disk.Add({L"C:\\App\\sub", Kind::kFolder, nullptr});
    disk.Add({L"C:\\App\\sub\\a.txt", Kind::kFile, nullptr});
    const HeldEntry top = disk.Hold(disk.Find(kTop));
    RemoveHeldTree(top, kTop, disk.HandleFacts(disk.Find(kTop)), disk.Calls(), kWindows, HeldRemoval::kEverything);
    EXPECT_EQ(disk.marked, (std::vector<WideText>{L"C:\\App\\sub\\a.txt", L"C:\\App\\sub", L"C:\\App"}));
    EXPECT_EQ(disk.handles.count(top), 1u) << "the top is its caller's to close";

    FakeDisk unlistable;
    unlistable.Add({L"C:\\App", Kind::kFolder, nullptr});
    unlistable.Add({L"C:\\App\\a.txt", Kind::kFile, nullptr});
    HandleCalls calls = unlistable.Calls();
    calls.list = [](const void*, HeldEntry, std::vector<ListedName>*) { return false; };
    EXPECT_FALSE(RemoveHeldTree(unlistable.Hold(unlistable.Find(kTop)), kTop, EntryFacts(), calls, kWindows,
                                HeldRemoval::kEverything));
    EXPECT_TRUE(unlistable.marked.empty());
}

// Before the interpreter runs: every link inside goes as itself, one mark
// each, and nothing else is opened but the folders that may hold one.
TEST(RemoveHeldTree, TheLinksAloneGoBeforeTheInterpreterRuns) {
    const struct {
        const char* name;
        RemovalPlatform platform;
        bool swap;  // a junction planted in place of C:\App\lib after its listing
        bool whole;
        std::vector<WideText> marked;
    } cases[] = {
        {"Windows", kWindows, false, true, {L"C:\\App\\docs", L"C:\\App\\lib\\mine.lnk"}},
        {"Windows, a junction planted", kWindows, true, true, {L"C:\\App\\docs", L"C:\\App\\lib"}},
        // Where links cannot go as themselves none is opened: the removal stops.
        {"Wine", kWine, false, false, {}},
    };
    for (const auto& c : cases) {
        FakeDisk disk;
        disk.windows = c.platform.removesLinksAsThemselves;
        disk.Add({L"C:\\App", Kind::kFolder, nullptr});
        disk.Add({L"C:\\Moved", Kind::kFolder, nullptr});
        disk.Add({L"C:\\Admin", Kind::kFolder, nullptr});
        disk.Add({L"C:\\Admin\\secret.txt", Kind::kFile, nullptr});
        disk.Add({L"C:\\App\\app.exe", Kind::kFile, nullptr});
        disk.Add({L"C:\\App\\docs", Kind::kFolderLink, L"C:\\Admin"});
        disk.Add({L"C:\\App\\lib", Kind::kFolder, nullptr});
        disk.Add({L"C:\\App\\lib\\a.js", Kind::kFile, nullptr});
        disk.Add({L"C:\\App\\lib\\mine.lnk", Kind::kFileLink, L"C:\\Admin\\secret.txt"});
        if (c.swap) {
            disk.swapWhen = L"C:\\App";
            disk.swapped = L"C:\\App\\lib";
            disk.swapIn = {L"C:\\App\\lib", Kind::kFolderLink, L"C:\\Admin"};
        }
        const HeldEntry top = disk.Hold(disk.Find(kTop));
        EXPECT_EQ(RemoveHeldTree(top, kTop, disk.HandleFacts(disk.Find(kTop)), disk.Calls(), c.platform,
                                 HeldRemoval::kLinksOnly),
                  c.whole)
            << c.name;
        disk.handles.erase(top);
        EXPECT_EQ(disk.marked, c.marked) << c.name;
        EXPECT_TRUE(disk.handles.empty()) << c.name;
        for (const WideText& path : disk.opened) {
            EXPECT_TRUE(path == L"C:\\App\\lib" || path.find(L"docs") != WideText::npos || path.find(L".lnk") != WideText::npos)
                << c.name << ": opened " << Narrow(path);
        }
        EXPECT_EQ(disk.Find(L"C:\\Admin\\secret.txt") != kNoNode, true) << c.name;
        EXPECT_EQ(disk.Find(L"C:\\App\\app.exe") != kNoNode, true) << c.name << ": a file went";
    }
}

// A file system that takes no open relative to a handle (user-mode drives
// among them): every entry is opened by its path below the held folders,
// and a link is still removed as itself or left, never entered.
TEST(RemoveHeldTree, WhereRelativeOpensAreRefusedTheEntriesAreOpenedByTheirPaths) {
    const struct {
        const char* name;
        RemovalPlatform platform;
        HeldRemoval what;
        bool fileLink;  // the fake lists a file link as its target under Wine
        std::vector<const wchar_t*> left;
    } cases[] = {
        {"Windows", kWindows, HeldRemoval::kEverything, true, {}},
        {"Wine", kWine, HeldRemoval::kEverything, false, {L"C:\\App", L"C:\\App\\docs"}},
        {"Windows, the links alone", kWindows, HeldRemoval::kLinksOnly, true,
         {L"C:\\App", L"C:\\App\\a.txt", L"C:\\App\\sub", L"C:\\App\\sub\\b.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.windows = c.platform.removesLinksAsThemselves;
        disk.refusesRelative = true;
        disk.Add({L"C:\\App", Kind::kFolder, nullptr});
        disk.Add({L"C:\\Admin", Kind::kFolder, nullptr});
        disk.Add({L"C:\\Admin\\secret.txt", Kind::kFile, nullptr});
        disk.Add({L"C:\\App\\a.txt", Kind::kFile, nullptr});
        disk.Add({L"C:\\App\\docs", Kind::kFolderLink, L"C:\\Admin"});
        disk.Add({L"C:\\App\\sub", Kind::kFolder, nullptr});
        disk.Add({L"C:\\App\\sub\\b.txt", Kind::kFile, nullptr});
        if (c.fileLink) disk.Add({L"C:\\App\\sub\\mine.lnk", Kind::kFileLink, L"C:\\Admin\\secret.txt"});
        const HeldEntry top = disk.Hold(disk.Find(kTop));
        RemoveHeldTree(top, kTop, disk.HandleFacts(disk.Find(kTop)), disk.Calls(), c.platform, c.what);
        disk.handles.erase(top);
        std::vector<WideText> left(c.left.begin(), c.left.end());
        EXPECT_EQ(disk.LeftBelow(kTop), left);
        EXPECT_EQ(disk.LeftBelow(kAdmin).size(), 2u) << "the link's target lost an entry";
        EXPECT_FALSE(disk.pathsOpened.empty());
        for (const WideText& path : disk.pathsOpened) EXPECT_TRUE(Below(path, kTop)) << Narrow(path);
        for (const WideText& path : disk.listed) EXPECT_FALSE(path == kAdmin) << "listed the link's target";
        EXPECT_TRUE(disk.handles.empty()) << "a handle was left open";
    }
}

// Another handle in the way for a moment (an indexer, an antivirus) is waited
// for as the check waits; one that stays leaves its entry after as many
// tries as the check makes.
TEST(RemoveHeldTree, AnOpenMetByAnotherHandleIsTriedAgainAsTheCheckTries) {
    FakeDisk disk;
    disk.Add({L"C:\\App", Kind::kFolder, nullptr});
    disk.Add({L"C:\\App\\sub", Kind::kFolder, nullptr});
    disk.Add({L"C:\\App\\sub\\a.txt", Kind::kFile, nullptr});
    disk.Add({L"C:\\App\\held.txt", Kind::kHeldFile, nullptr});
    disk.busyOpens[L"C:\\App\\sub"] = 1;
    disk.busyOpens[L"C:\\App\\sub\\a.txt"] = kProbeTries - 1;
    const HeldEntry top = disk.Hold(disk.Find(kTop));
    EXPECT_TRUE(RemoveHeldTree(top, kTop, disk.HandleFacts(disk.Find(kTop)), disk.Calls(), kWindows,
                               HeldRemoval::kEverything));
    disk.handles.erase(top);
    EXPECT_EQ(disk.LeftBelow(kTop), (std::vector<WideText>{L"C:\\App", L"C:\\App\\held.txt"}));
    EXPECT_EQ(disk.busyOpens[L"C:\\App\\held.txt"], -kProbeTries) << "tries of the entry that stays held";
    EXPECT_EQ(disk.pauses, 1 + (kProbeTries - 1) + (kProbeTries - 1));
}

// ---- One folder's removal, step by step --------------------------------------------

// The interpreter as the removal must assume it: it enters a link and deletes
// what it leads to, and leaves a folder that another handle holds.
void Interpret(FakeDisk* disk, const WideText& top) {
    std::vector<size_t> reach(1, disk->Find(top));
    for (size_t at = 0; at < reach.size(); ++at) {
        for (size_t i = 0; i < disk->nodes.size(); ++i) {
            if (disk->nodes[i].deleted || disk->nodes[i].parent != reach[at]) continue;
            const size_t target = IsLinkKind(disk->nodes[i].kind) ? disk->Find(disk->nodes[i].target) : i;
            if (target != kNoNode) reach.push_back(target);
        }
    }
    for (auto i = reach.rbegin(); i != reach.rend(); ++i) {
        bool held = false;
        for (const auto& handle : disk->handles) held = held || handle.second == *i;
        if (!held && !disk->HasChildren(*i)) disk->nodes[*i].deleted = true;
    }
}

// The steps' calls, each as a case makes it.
struct FakeSteps {
    HandleCalls handles;
    std::function<HeldEntry(EntryFacts*)> holdTop;
    std::function<bool()> writeScript, runScript, topGone, waitToLookAgain;

    HeldEntry HoldTop(EntryFacts* facts) { return holdTop(facts); }
    bool WriteScript() { return writeScript(); }
    bool RunScript() { return runScript(); }
    bool TopGone() { return topGone(); }
    bool WaitToLookAgain() { return waitToLookAgain(); }
};

bool HoldsLink(const FakeDisk& disk, const WideText& top) {
    for (size_t i = 0; i < disk.nodes.size(); ++i) {
        const WideText path = disk.Path(i);
        if (IsLinkKind(disk.nodes[i].kind) && !path.empty() && Below(path, top)) return true;
    }
    return false;
}

TEST(RemoveFolderInSteps, HoldsWritesRemovesTheLinksRunsAndFinishesInThatOrder) {
    const struct {
        const char* name;
        bool holds, writes, runs;
        std::vector<const char*> steps;
        bool gone, linksLeft;
    } cases[] = {
        {"every step", true, true, true, {"hold", "write", "run", "gone?"}, true, false},
        // A script that cannot be written leaves the links too.
        {"the script cannot be written", true, false, true, {"hold", "write"}, false, true},
        {"the interpreter cannot start", true, true, false, {"hold", "write", "run"}, false, false},
        {"the top is no longer the folder checked", false, true, true, {"hold"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.Add({L"C:\\App", Kind::kFolder, nullptr});
        disk.Add({L"C:\\Admin", Kind::kFolder, nullptr});
        disk.Add({L"C:\\Admin\\secret.txt", Kind::kFile, nullptr});
        disk.Add({L"C:\\App\\app.exe", Kind::kFile, nullptr});
        disk.Add({L"C:\\App\\docs", Kind::kFolderLink, L"C:\\Admin"});
        disk.Add({L"C:\\App\\lib", Kind::kFolder, nullptr});
        disk.Add({L"C:\\App\\lib\\mine.lnk", Kind::kFileLink, L"C:\\Admin\\secret.txt"});
        std::vector<std::string> steps;
        FakeSteps calls;
        calls.handles = disk.Calls();
        calls.holdTop = [&](EntryFacts* facts) {
            steps.push_back("hold");
            if (!c.holds) return kNotHeld;
            *facts = disk.HandleFacts(disk.Find(kTop));
            return disk.Hold(disk.Find(kTop));
        };
        calls.writeScript = [&] {
            steps.push_back("write");
            EXPECT_TRUE(HoldsLink(disk, kTop)) << "the links went before the script was written";
            return c.writes;
        };
        calls.runScript = [&] {
            steps.push_back("run");
            EXPECT_FALSE(HoldsLink(disk, kTop)) << "the interpreter met a link";
            if (c.runs) Interpret(&disk, kTop);
            return c.runs;
        };
        calls.topGone = [&] {
            steps.push_back("gone?");
            return disk.Find(kTop) == kNoNode;
        };
        calls.waitToLookAgain = [&] {
            steps.push_back("wait");
            return false;
        };
        EXPECT_EQ(RemoveFolderInSteps(kTop, calls, kWindows), c.gone);
        EXPECT_EQ(steps, std::vector<std::string>(c.steps.begin(), c.steps.end()));
        EXPECT_EQ(disk.Find(kTop) == kNoNode, c.gone);
        EXPECT_EQ(HoldsLink(disk, kTop), c.linksLeft);
        EXPECT_EQ(disk.LeftBelow(kAdmin).size(), 2u) << "the link's target lost an entry";
        EXPECT_TRUE(disk.handles.empty()) << "a handle was left open";
    }
}

// The uninstall makes the first steps of both folders before anything goes:
// they hold the top and write the script, and take nothing away; a refused
// write lets the top go again. The rest follows later on the held top.
TEST(RemoveFolderInSteps, TheFirstStepsTakeNothingAwayAndTheRestFollowsOnTheHeldTop) {
    for (const bool writes : {true, false}) {
        SCOPED_TRACE(writes ? "written" : "the script cannot be written");
        FakeDisk disk;
        const size_t app = disk.Add({L"C:\\App", Kind::kFolder, nullptr});
        disk.Add({L"C:\\Admin", Kind::kFolder, nullptr});
        disk.Add({L"C:\\App\\app.exe", Kind::kFile, nullptr});
        disk.Add({L"C:\\App\\docs", Kind::kFolderLink, L"C:\\Admin"});
        const std::vector<WideText> before = disk.LeftBelow(kTop);
        std::vector<std::string> steps;
        FakeSteps calls;
        calls.handles = disk.Calls();
        calls.holdTop = [&](EntryFacts* facts) {
            steps.push_back("hold");
            *facts = disk.HandleFacts(app);
            return disk.Hold(app);
        };
        calls.writeScript = [&] {
            steps.push_back("write");
            return writes;
        };
        calls.runScript = [&] {
            steps.push_back("run");
            Interpret(&disk, kTop);
            return true;
        };
        calls.topGone = [&] { return disk.Find(kTop) == kNoNode; };
        calls.waitToLookAgain = [] { return false; };
        EntryFacts facts;
        const HeldEntry held = HoldAndWriteScript(calls, &facts);
        EXPECT_EQ(steps, (std::vector<std::string>{"hold", "write"}));
        EXPECT_EQ(disk.LeftBelow(kTop), before) << "something went in the first steps";
        if (!writes) {
            EXPECT_EQ(held, kNotHeld);
            EXPECT_TRUE(disk.handles.empty()) << "the top stayed held after a refusal";
            continue;
        }
        ASSERT_NE(held, kNotHeld);
        EXPECT_EQ(disk.handles.size(), 1u) << "the top is held until the rest";
        EXPECT_TRUE(FinishFolderRemoval(held, kTop, facts, calls, kWindows));
        EXPECT_EQ(steps, (std::vector<std::string>{"hold", "write", "run"}));
        EXPECT_EQ(disk.Find(kTop), kNoNode);
        EXPECT_EQ(disk.LeftBelow(kAdmin).size(), 1u) << "the link's target lost its folder";
        EXPECT_TRUE(disk.handles.empty()) << "a handle was left open";
    }
}

// A top still there after the pass (a window letting go of it) is held anew
// for each look until it goes or its time is up.
TEST(RemoveFolderInSteps, LooksAgainAtATopStillThere) {
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "lets go" : "stays");
        FakeDisk disk;
        const size_t app = disk.Add({L"C:\\App", Kind::kFolder, nullptr});
        disk.Add({L"C:\\App\\a.txt", Kind::kFile, nullptr});
        int holds = 0, looks = 0;
        FakeSteps calls;
        calls.handles = disk.Calls();
        // The top's first mark is refused, or every one.
        disk.refusesMarksOf = app;
        disk.refusesMarks = letsGo ? 1 : 1000;
        calls.holdTop = [&](EntryFacts* facts) {
            ++holds;
            if (disk.Find(kTop) == kNoNode) return kNotHeld;
            *facts = disk.HandleFacts(app);
            return disk.Hold(app);
        };
        calls.writeScript = [] { return true; };
        calls.runScript = [] { return true; };
        calls.topGone = [&] { return disk.Find(kTop) == kNoNode; };
        calls.waitToLookAgain = [&] { return ++looks < 3; };
        EXPECT_EQ(RemoveFolderInSteps(kTop, calls, kWindows), letsGo);
        EXPECT_EQ(holds, letsGo ? 2 : 3);
        EXPECT_EQ(disk.LeftBelow(kTop).size(), letsGo ? 0u : 1u);
        EXPECT_TRUE(disk.handles.empty()) << "a handle was left open";
    }
}

}  // namespace

namespace {

// ---- The one pass: every entry held, then marked, then closed ----------------------

// C:\App as an installation leaves it, a read-only file and, where links go
// as themselves, a junction to a folder outside among it.
FakeDisk OnePassDisk(bool windows, bool extendedMark) {
    FakeDisk disk;
    disk.windows = windows;
    disk.extendedMark = extendedMark;
    disk.deletesOnClose = true;
    disk.Add({L"C:\\App", Kind::kFolder, nullptr});
    disk.Add({L"C:\\Admin", Kind::kFolder, nullptr});
    disk.Add({L"C:\\Admin\\secret.txt", Kind::kFile, nullptr});
    disk.Add({L"C:\\App\\app.exe", Kind::kFile, nullptr});
    disk.Add({L"C:\\App\\lib", Kind::kFolder, nullptr});
    disk.Add({L"C:\\App\\lib\\a.dll", Kind::kFile, nullptr});
    disk.Add({L"C:\\App\\lib\\settings.ini", Kind::kReadOnlyFile, nullptr});
    disk.Add({L"C:\\App\\data", Kind::kFolder, nullptr});
    disk.Add({L"C:\\App\\readme.txt", Kind::kFile, nullptr});
    if (windows) disk.Add({L"C:\\App\\docs", Kind::kFolderLink, L"C:\\Admin"});
    return disk;
}

RemovalPlatform PlatformOf(const FakeDisk& disk) {
    RemovalPlatform platform;
    platform.removesLinksAsThemselves = disk.windows;
    return platform;
}

// What the pass left past its bound, as its check of each was asked; the
// entry at `inUse` is in use.
struct UnheldSeen {
    std::vector<UnheldEntry> entries;
    WideText inUse;
};

UnheldCheck CheckRecording(UnheldSeen* seen) {
    UnheldCheck check;
    check.context = seen;
    check.inUse = [](const void* context, const UnheldEntry& entry) {
        auto* recorded = const_cast<UnheldSeen*>(static_cast<const UnheldSeen*>(context));
        recorded->entries.push_back(entry);
        return entry.path == recorded->inUse;
    };
    return check;
}

// Holds C:\App's tree, marks it and closes it, each step only when the one
// before it went through; true when the tree was held and marked.
bool RunOnePass(FakeDisk* disk, size_t bound, HeldTree* tree, UnheldSeen* seen = nullptr) {
    const size_t app = disk->Find(kTop);
    const HandleCalls calls = disk->Calls();
    UnheldSeen none;
    const bool held = HoldTree(disk->Hold(app), kTop, disk->HandleFacts(app), calls, PlatformOf(*disk), bound,
                               CheckRecording(seen ? seen : &none), tree);
    const bool marked = held && MarkHeldTree(tree, calls);
    CloseHeldTree(tree, calls, marked);
    return marked;
}

// The place of the first event of `kind` ("open", "mark", "close"), and of the last.
size_t FirstEvent(const FakeDisk& disk, const std::string& kind) {
    for (size_t i = 0; i < disk.events.size(); ++i) {
        if (disk.events[i].compare(0, kind.size() + 1, kind + " ") == 0) return i;
    }
    return disk.events.size();
}
size_t LastEvent(const FakeDisk& disk, const std::string& kind) {
    size_t last = disk.events.size();
    for (size_t i = 0; i < disk.events.size(); ++i) {
        if (disk.events[i].compare(0, kind.size() + 1, kind + " ") == 0) last = i;
    }
    return last;
}
std::string PathOf(const std::string& event) { return event.substr(event.find(' ') + 1); }
WideText Wide(const std::string& text) { return WideText(text.begin(), text.end()); }

// The folders of the disk, links apart, by path.
std::set<std::string> FoldersOf(const FakeDisk& disk) {
    std::set<std::string> folders;
    for (size_t i = 0; i < disk.nodes.size(); ++i) {
        if (disk.nodes[i].kind == Kind::kFolder && !disk.Path(i).empty()) folders.insert(Narrow(disk.Path(i)));
    }
    return folders;
}

const RemovalPlatform kOnWine = [] {
    RemovalPlatform platform;
    platform.removesLinksAsThemselves = false;
    return platform;
}();

TEST(OnePass, HoldsEveryEntryBeforeTheFirstMarkAndMarksBeforeTheFirstClose) {
    const struct {
        const char* name;
        bool windows, extendedMark;
    } cases[] = {{"Windows", true, true}, {"Windows before the extended mark", true, false}, {"Wine", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk = OnePassDisk(c.windows, c.extendedMark);
        const std::set<std::string> folders = FoldersOf(disk);
        HeldTree tree;
        EXPECT_TRUE(RunOnePass(&disk, 1000, &tree));
        EXPECT_EQ(disk.Find(kTop), kNoNode) << "the top stayed";
        EXPECT_TRUE(disk.LeftBelow(kTop).empty());
        EXPECT_EQ(disk.LeftBelow(kAdmin).size(), 2u) << "the link's target lost an entry";
        EXPECT_TRUE(disk.handles.empty()) << "a handle was left open";
        EXPECT_EQ(tree.unheld, 0u);
        // Each entry opened once, the top by its holder.
        EXPECT_EQ(disk.opened.size(), c.windows ? 7u : 6u);
        EXPECT_TRUE(disk.listed.size() == 3u) << "a folder was listed twice, or the link's target listed";
        // Every open before the first mark; every entry that is no folder
        // marked before the first close; a folder marked at its own close.
        EXPECT_LT(LastEvent(disk, "open"), FirstEvent(disk, "mark"));
        size_t fileMarks = 0;
        for (size_t i = 0; i < disk.events.size(); ++i) {
            if (disk.events[i].compare(0, 5, "mark ") != 0 || folders.count(PathOf(disk.events[i]))) continue;
            EXPECT_LT(i, FirstEvent(disk, "close")) << disk.events[i];
            ++fileMarks;
        }
        EXPECT_EQ(fileMarks, c.windows ? 5u : 4u) << "an entry was marked twice, or not at all";
        if (c.windows) {
            EXPECT_NE(std::find(disk.events.begin(), disk.events.end(), "mark C:\\App\\docs"), disk.events.end())
                << "the link was not marked as itself";
            for (const WideText& path : disk.opened) EXPECT_FALSE(Below(path, kAdmin)) << Narrow(path);
        }
    }
}

// A refusal at the very last open, or at the very last mark, leaves every
// entry where it was and no mark set; a link where links cannot go as
// themselves refuses before anything is marked.
TEST(OnePass, ARefusalAtTheLastOpenOrTheLastMarkLeavesEveryEntryUnmarked) {
    for (const bool windows : {true, false}) {
        for (const bool extendedMark : {true, false}) {
            SCOPED_TRACE(std::string(windows ? "Windows" : "Wine") + (extendedMark ? ", extended mark" : ", plain mark"));
            FakeDisk clean = OnePassDisk(windows, extendedMark);
            HeldTree cleanTree;
            ASSERT_TRUE(RunOnePass(&clean, 1000, &cleanTree));
            const std::string lastOpen = PathOf(clean.events[LastEvent(clean, "open")]);
            // The last mark before the first close: the last entry that is no folder.
            std::string lastFileMark;
            for (size_t i = 0; i < FirstEvent(clean, "close"); ++i) {
                if (clean.events[i].compare(0, 5, "mark ") == 0) lastFileMark = PathOf(clean.events[i]);
            }
            ASSERT_FALSE(lastFileMark.empty());

            for (const bool atOpen : {true, false}) {
                SCOPED_TRACE(atOpen ? "refused at the last open" : "refused at the last mark");
                FakeDisk disk = OnePassDisk(windows, extendedMark);
                const std::vector<WideText> before = disk.LeftBelow(kTop);
                const WideText refused = Wide(atOpen ? lastOpen : lastFileMark);
                if (atOpen) {
                    disk.busyOpens[refused] = kProbeTries;  // held by another program through every try
                } else {
                    disk.refusesMarksOf = disk.Find(refused);
                    disk.refusesMarks = 1000;  // a running program, a mapped file
                }
                HeldTree tree;
                EXPECT_FALSE(RunOnePass(&disk, 1000, &tree));
                EXPECT_EQ(disk.LeftBelow(kTop), before) << "something went";
                for (const Node& node : disk.nodes) EXPECT_FALSE(node.marked) << Narrow(node.name) << " kept its mark";
                for (const Node& node : disk.nodes) {
                    if (node.kind == Kind::kReadOnlyFile) {
                        EXPECT_TRUE(node.readOnly) << "a read-only bit was left cleared";
                    }
                }
                EXPECT_TRUE(disk.handles.empty()) << "a handle was left open";
                if (atOpen) {
                    EXPECT_EQ(tree.refusedPath, refused);
                    EXPECT_EQ(FirstEvent(disk, "mark"), disk.events.size()) << "marked after a refused open";
                }
            }
        }
    }
    FakeDisk disk = OnePassDisk(false, false);
    disk.Add({L"C:\\App\\lib\\docs", Kind::kFolderLink, L"C:\\Admin"});
    const std::vector<WideText> before = disk.LeftBelow(kTop);
    HeldTree tree;
    EXPECT_FALSE(RunOnePass(&disk, 1000, &tree));
    EXPECT_EQ(tree.refusedPath, L"C:\\App\\lib\\docs");
    EXPECT_EQ(disk.LeftBelow(kTop), before);
    EXPECT_TRUE(disk.marks.empty());
    EXPECT_EQ(disk.LeftBelow(kAdmin).size(), 2u);
    EXPECT_TRUE(disk.handles.empty());
}

// Past its bound the pass holds nothing more: what it did not hold is
// checked by path as the pass meets it (an entry in use there refuses the
// pass with nothing marked), stays through the pass, and today's finishing
// walk removes it with the folders that held it.
TEST(OnePass, PastItsBoundTheRestIsCheckedAndLeftToTheWalks) {
    FakeDisk disk = OnePassDisk(true, true);
    HeldTree tree;
    UnheldSeen seen;
    constexpr size_t kBound = 3;  // the top and two entries
    EXPECT_TRUE(RunOnePass(&disk, kBound, &tree, &seen));
    EXPECT_EQ(disk.opened.size(), kBound - 1) << "opened past the bound";
    std::vector<std::string> unheld;
    for (const UnheldEntry& entry : seen.entries) {
        unheld.push_back(Narrow(entry.path) + (entry.folder ? " folder" : "") + (entry.link ? " link" : ""));
    }
    std::sort(unheld.begin(), unheld.end());
    EXPECT_EQ(unheld, (std::vector<std::string>{"C:\\App\\data folder", "C:\\App\\docs folder link",
                                                "C:\\App\\lib\\a.dll", "C:\\App\\lib\\settings.ini",
                                                "C:\\App\\readme.txt"}));
    EXPECT_EQ(tree.unheld, seen.entries.size());
    for (const UnheldEntry& entry : seen.entries) {
        EXPECT_NE(disk.Find(entry.path), kNoNode) << Narrow(entry.path) << " went without being held";
    }
    EXPECT_NE(disk.Find(kTop), kNoNode) << "a folder holding what was not held went";
    EXPECT_TRUE(disk.handles.empty());

    // An entry past the bound in use: nothing is marked, nothing goes.
    FakeDisk inUse = OnePassDisk(true, true);
    const std::vector<WideText> before = inUse.LeftBelow(kTop);
    HeldTree inUseTree;
    UnheldSeen inUseSeen;
    inUseSeen.inUse = seen.entries.back().path;
    EXPECT_FALSE(RunOnePass(&inUse, kBound, &inUseTree, &inUseSeen));
    EXPECT_EQ(inUseTree.refusedPath, inUseSeen.inUse);
    EXPECT_EQ(inUse.LeftBelow(kTop), before);
    EXPECT_TRUE(inUse.marks.empty());
    EXPECT_TRUE(inUse.handles.empty());

    // The system's own bound: an open that finds no handle left ends the
    // holding in the same way, and refuses nothing.
    FakeDisk exhausted = OnePassDisk(true, true);
    exhausted.handlesLeft = 2;
    HeldTree exhaustedTree;
    EXPECT_TRUE(RunOnePass(&exhausted, 1000, &exhaustedTree));
    EXPECT_EQ(exhausted.opened.size(), 2u);
    EXPECT_EQ(exhaustedTree.unheld, tree.unheld);
    EXPECT_TRUE(exhausted.handles.empty());

    // The walk the run falls back to.
    const size_t app = disk.Find(kTop);
    const HeldEntry top = disk.Hold(app);
    RemoveHeldTree(top, kTop, disk.HandleFacts(app), disk.Calls(), kWindows, HeldRemoval::kEverything);
    disk.Close(top);
    EXPECT_EQ(disk.Find(kTop), kNoNode);
    EXPECT_EQ(disk.LeftBelow(kAdmin).size(), 2u) << "the link's target lost an entry";
    EXPECT_TRUE(disk.handles.empty());
}


// The pass is the check for what it holds: a denial or a refused mark that
// clears within the check's tries (a deletion pending until its holder
// closes, a program that has just ended) is waited out, one that lasts
// refuses with nothing marked, and an entry another program deleted after
// the listing is passed over.
TEST(OnePass, WaitsOutWhatClearsAsTheCheckDoesAndRefusesWhatLasts) {
    const WideText file = L"C:\\App\\lib\\a.dll";
    const struct {
        const char* name;
        int deniedOpens, busyOpens, refusedMarks;
        bool gone;
        bool removed;
    } cases[] = {
        {"denied, then opened", kProbeTries - 1, 0, 0, false, true},
        {"denied through every try", kProbeTries, 0, 0, false, false},
        {"busy, then denied, then opened", 0, 2, 0, false, true},
        {"its mark refused, then taken", 0, 0, kProbeTries - 1, false, true},
        {"its mark refused through every try", 0, 0, kProbeTries, false, false},
        {"deleted by another program since the listing", 0, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk = OnePassDisk(true, true);
        const std::vector<WideText> before = disk.LeftBelow(kTop);
        disk.deniedOpens[file] = c.deniedOpens + (c.busyOpens > 0 ? 1 : 0);
        disk.busyOpens[file] = c.busyOpens;
        disk.refusesMarksOf = disk.Find(file);
        disk.refusesMarks = c.refusedMarks;
        if (c.gone) disk.goneOnOpen.insert(file);
        HeldTree tree;
        EXPECT_EQ(RunOnePass(&disk, 1000, &tree), c.removed);
        if (c.removed) {
            EXPECT_EQ(disk.Find(kTop), kNoNode) << "the tree stayed";
        } else {
            EXPECT_EQ(disk.LeftBelow(kTop), before) << "something went";
            for (const Node& node : disk.nodes) EXPECT_FALSE(node.marked) << Narrow(node.name) << " kept its mark";
        }
        EXPECT_TRUE(disk.handles.empty()) << "a handle was left open";
    }
}

// The run marks line 3 and both trees as one: a refusal in the last part
// takes back the marks of those before it.
TEST(MarkHeldParts, ARefusalInAnyPartTakesBackEveryMark) {
    for (const bool lastRefuses : {false, true}) {
        SCOPED_TRACE(lastRefuses ? "the last part refuses" : "every part marks");
        FakeDisk first = OnePassDisk(true, true);
        FakeDisk second = OnePassDisk(false, false);
        if (lastRefuses) {
            second.refusesMarksOf = second.Find(L"C:\\App\\readme.txt");
            second.refusesMarks = 1000;
        }
        HeldTree firstTree, secondTree;
        const HandleCalls firstCalls = first.Calls(), secondCalls = second.Calls();
        const size_t firstTop = first.Find(kTop), secondTop = second.Find(kTop);
        ASSERT_TRUE(HoldTree(first.Hold(firstTop), kTop, first.HandleFacts(firstTop), firstCalls, PlatformOf(first),
                             1000, UnheldCheck(), &firstTree));
        ASSERT_TRUE(HoldTree(second.Hold(secondTop), kTop, second.HandleFacts(secondTop), secondCalls,
                             PlatformOf(second), 1000, UnheldCheck(), &secondTree));
        const bool marked = MarkHeldParts({HeldPart{&firstTree, &firstCalls}, HeldPart{&secondTree, &secondCalls}});
        EXPECT_EQ(marked, !lastRefuses);
        CloseHeldTree(&firstTree, firstCalls, marked);
        CloseHeldTree(&secondTree, secondCalls, marked);
        EXPECT_EQ(first.Find(kTop) == kNoNode, !lastRefuses);
        EXPECT_EQ(second.Find(kTop) == kNoNode, !lastRefuses);
        for (const FakeDisk* disk : {&first, &second}) {
            for (const Node& node : disk->nodes) EXPECT_FALSE(node.marked && !node.deleted) << Narrow(node.name);
            EXPECT_TRUE(disk->handles.empty());
        }
    }
}

}  // namespace
