#include "tree_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const RemovalPlatform kWindowsPosix{false, true};    // NTFS on Windows 10 1903 and later
const RemovalPlatform kWindowsClassic{true, true};   // a volume without POSIX unlink
const RemovalPlatform kWine{true, false};

// ---- One entry ---------------------------------------------------------------

struct JudgeCase {
    const char* name;
    bool isFolder;
    EntryProbe probe;
    RemovalPlatform platform;
    BlockReason expected;
};

TEST(JudgeEntry, BlocksExactlyWhatWouldStopTheRemovalHalfWay) {
    const EntryProbe opened{OpenOutcome::kOpened, false, MarkOutcome::kMarked};
    const EntryProbe folderOpened{OpenOutcome::kOpened, false, MarkOutcome::kNotTried};
    const EntryProbe noDeleteSharing{OpenOutcome::kSharingViolation, false, MarkOutcome::kNotTried};
    const EntryProbe sharingEverything{OpenOutcome::kSharingViolation, true, MarkOutcome::kNotTried};
    const JudgeCase cases[] = {
        {"free file", false, opened, kWine, BlockReason::kNone},
        {"free file, POSIX", false, opened, kWindowsPosix, BlockReason::kNone},
        // A window or a watcher on a folder shares everything: it opens.
        {"watched folder", true, folderOpened, kWine, BlockReason::kNone},
        {"watched folder, classic", true, folderOpened, kWindowsClassic, BlockReason::kNone},
        // A process's current directory shares read and write only.
        {"current directory", true, noDeleteSharing, kWine, BlockReason::kNotSharingDelete},
        {"current directory, POSIX", true, noDeleteSharing, kWindowsPosix, BlockReason::kNotSharingDelete},
        // A folder is always opened with every sharing: a violation there is
        // a handle without delete sharing, whatever the other flag says.
        {"folder, violation", true, sharingEverything, kWine, BlockReason::kNotSharingDelete},
        {"file read without delete sharing", false, noDeleteSharing, kWine, BlockReason::kNotSharingDelete},
        {"file read without delete sharing, POSIX", false, noDeleteSharing, kWindowsPosix,
         BlockReason::kNotSharingDelete},
        // Held with every sharing: the name stays where deletion is pending.
        {"file held sharing everything", false, sharingEverything, kWine, BlockReason::kHeldWherePending},
        {"file held sharing everything, classic", false, sharingEverything, kWindowsClassic,
         BlockReason::kHeldWherePending},
        {"running program", false, {OpenOutcome::kOpened, false, MarkOutcome::kRefused}, kWine,
         BlockReason::kRunningOrMapped},
        {"mapped file, POSIX", false, {OpenOutcome::kOpened, false, MarkOutcome::kRefused}, kWindowsPosix,
         BlockReason::kRunningOrMapped},
        {"unmark failed", false, {OpenOutcome::kOpened, false, MarkOutcome::kUnmarkFailed}, kWindowsPosix,
         BlockReason::kUnmarkFailed},
        {"cannot be opened", false, {OpenOutcome::kFailed, false, MarkOutcome::kNotTried}, kWindowsPosix,
         BlockReason::kUnreachable},
        {"folder cannot be opened", true, {OpenOutcome::kFailed, false, MarkOutcome::kNotTried}, kWine,
         BlockReason::kUnreachable},
    };
    for (const JudgeCase& c : cases) {
        EXPECT_EQ(JudgeEntry(c.isFolder, c.probe, c.platform), c.expected) << c.name;
    }
}

TEST(ProbesWithNoSharing, OnlyFilesWhereDeletionStaysPending) {
    EXPECT_TRUE(ProbesWithNoSharing(false, kWine));
    EXPECT_TRUE(ProbesWithNoSharing(false, kWindowsClassic));
    EXPECT_FALSE(ProbesWithNoSharing(false, kWindowsPosix));
    EXPECT_FALSE(ProbesWithNoSharing(true, kWine));
}

// ---- A fake file system --------------------------------------------------------

// Folders, files and links by full path; a link names its target, which the
// walk must never list nor probe, and which removing the link must leave.
struct FakeNode {
    bool isFolder = false;
    WideText linkTarget;  // non-empty: a link or junction to this path
    unsigned long long bytes = 0;
    EntryProbe probe;
};

struct FakeFileSystem {
    std::map<WideText, FakeNode> nodes;
    std::vector<WideText> listed, probed, calls;
    WideText unlistable;

    void Folder(const WideText& path) { nodes[path].isFolder = true; }
    void File(const WideText& path, unsigned long long bytes) { nodes[path].bytes = bytes; }
    void Link(const WideText& path, const WideText& target, bool isFolder) {
        nodes[path].linkTarget = target;
        nodes[path].isFolder = isFolder;
    }

    std::vector<WideText> Below(const WideText& folder) const {
        std::vector<WideText> names;
        const WideText prefix = folder + L"\\";
        for (const auto& node : nodes) {
            const WideText& path = node.first;
            if (path.compare(0, prefix.size(), prefix) == 0 && path.find(L'\\', prefix.size()) == WideText::npos) {
                names.push_back(path.substr(prefix.size()));
            }
        }
        return names;
    }

    TreeAccess Access() {
        TreeAccess access;
        access.list = [this](const WideText& folder, std::vector<ListedEntry>* entries) {
            listed.push_back(folder);
            if (folder == unlistable) return false;
            for (const WideText& name : Below(folder)) {
                const FakeNode& node = nodes.at(folder + L"\\" + name);
                entries->push_back(ListedEntry{name, node.isFolder, !node.linkTarget.empty(), node.bytes});
            }
            return true;
        };
        access.probe = [this](const WideText& path, bool) {
            probed.push_back(path);
            return nodes.at(path).probe;
        };
        return access;
    }

    // Windows' calls: the folder call removes an empty folder or a folder
    // link itself, whatever its target holds; the file call a file or a file
    // link itself. Neither follows a link.
    LinkCalls Calls() {
        LinkCalls linkCalls;
        linkCalls.removeFolder = [this](const WideText& path) {
            calls.push_back(L"RemoveDirectory " + path);
            auto node = nodes.find(path);
            if (node == nodes.end() || !node->second.isFolder) return false;
            if (node->second.linkTarget.empty() && !Below(path).empty()) return false;
            nodes.erase(node);
            return true;
        };
        linkCalls.deleteFile = [this](const WideText& path) {
            calls.push_back(L"DeleteFile " + path);
            auto node = nodes.find(path);
            if (node == nodes.end() || node->second.isFolder) return false;
            nodes.erase(node);
            return true;
        };
        return linkCalls;
    }
};

// C:\App with files, a subfolder, a junction (node_modules\.pnpm style) to a
// folder outside, and a file link; C:\Users\me\Documents outside holds files.
FakeFileSystem PackageTree() {
    FakeFileSystem fs;
    fs.Folder(L"C:\\App");
    fs.File(L"C:\\App\\app.exe", 1000);
    fs.Folder(L"C:\\App\\lib");
    fs.File(L"C:\\App\\lib\\a.js", 20);
    fs.File(L"C:\\App\\lib\\b.js", 30);
    fs.Link(L"C:\\App\\lib\\docs", L"C:\\Users\\me\\Documents", true);
    fs.Link(L"C:\\App\\readme.lnk", L"C:\\Users\\me\\Documents\\mine.txt", false);
    fs.Folder(L"C:\\Users\\me\\Documents");
    fs.File(L"C:\\Users\\me\\Documents\\mine.txt", 5);
    return fs;
}

bool Touched(const std::vector<WideText>& paths, const WideText& below) {
    for (const WideText& path : paths) {
        if (path.compare(0, below.size(), below) == 0) return true;
    }
    return false;
}

TEST(CheckTree, OnWindowsCountsTheTreeAndListsItsLinksWithoutEnteringThem) {
    FakeFileSystem fs = PackageTree();
    const TreeCheck check = CheckTree(L"C:\\App", fs.Access(), kWindowsPosix);
    EXPECT_FALSE(Blocks(check));
    EXPECT_EQ(check.files, 3u);
    EXPECT_EQ(check.folders, 2u);
    EXPECT_EQ(check.bytes, 1050u);
    ASSERT_EQ(check.links.size(), 2u);
    std::map<WideText, bool> links;
    for (const FoundLink& link : check.links) links[link.path] = link.isFolder;
    EXPECT_EQ(links, (std::map<WideText, bool>{{L"C:\\App\\lib\\docs", true}, {L"C:\\App\\readme.lnk", false}}));
    EXPECT_FALSE(Touched(fs.listed, L"C:\\Users")) << "a link's target was listed";
    EXPECT_FALSE(Touched(fs.probed, L"C:\\Users")) << "a link's target was probed";
    // Each link is probed as itself: it has to go as its own entry.
    EXPECT_TRUE(Touched(fs.probed, L"C:\\App\\lib\\docs"));
}

TEST(CheckTree, OnWineATreeHoldingALinkIsBlockedWithoutOpeningTheLink) {
    FakeFileSystem fs = PackageTree();
    fs.nodes.erase(L"C:\\App\\readme.lnk");
    const TreeCheck check = CheckTree(L"C:\\App", fs.Access(), kWine);
    EXPECT_EQ(check.reason, BlockReason::kLinkNotRemovable);
    EXPECT_EQ(check.blockingPath, L"C:\\App\\lib\\docs");
    EXPECT_FALSE(Touched(fs.probed, L"C:\\App\\lib\\docs")) << "opened through the link is opened on its target";
    EXPECT_FALSE(Touched(fs.listed, L"C:\\Users"));
}

TEST(CheckTree, StopsAtTheFirstBlockingEntryAndNamesIt) {
    FakeFileSystem fs = PackageTree();
    fs.nodes[L"C:\\App\\app.exe"].probe = EntryProbe{OpenOutcome::kOpened, false, MarkOutcome::kRefused};
    const TreeCheck check = CheckTree(L"C:\\App", fs.Access(), kWindowsPosix);
    EXPECT_EQ(check.reason, BlockReason::kRunningOrMapped);
    EXPECT_EQ(check.blockingPath, L"C:\\App\\app.exe");
    EXPECT_EQ(fs.probed.back(), L"C:\\App\\app.exe") << "the walk went on after the blocking entry";
}

TEST(CheckTree, TheTopFolderItselfAndAnUnlistableFolderBlock) {
    FakeFileSystem fs = PackageTree();
    fs.nodes[L"C:\\App"].probe.open = OpenOutcome::kSharingViolation;  // a process's current directory
    TreeCheck check = CheckTree(L"C:\\App", fs.Access(), kWindowsPosix);
    EXPECT_EQ(check.reason, BlockReason::kNotSharingDelete);
    EXPECT_EQ(check.blockingPath, L"C:\\App");
    EXPECT_TRUE(fs.listed.empty());

    FakeFileSystem other = PackageTree();
    other.unlistable = L"C:\\App\\lib";
    check = CheckTree(L"C:\\App", other.Access(), kWindowsPosix);
    EXPECT_EQ(check.reason, BlockReason::kUnreachable);
    EXPECT_EQ(check.blockingPath, L"C:\\App\\lib");
}

// A handle that comes and goes (an indexer, a program just ending) is waited
// for; one that stays counts; a mark that could not be taken back is never
// tried again.
TEST(CheckTree, TriesABlockThatMayClearAgainAndNeverAFailedUnmark) {
    const struct {
        const char* name;
        MarkOutcome mark;
        int blockedProbes;  // before the file is free
        BlockReason expected;
        int probes;
    } cases[] = {
        {"cleared after two", MarkOutcome::kRefused, 2, BlockReason::kNone, 3},
        {"never clears", MarkOutcome::kRefused, 1000, BlockReason::kRunningOrMapped, kProbeTries},
        {"unmark failed", MarkOutcome::kUnmarkFailed, 1000, BlockReason::kUnmarkFailed, 1},
    };
    for (const auto& c : cases) {
        FakeFileSystem fs;
        fs.Folder(L"C:\\App");
        fs.File(L"C:\\App\\a.dll", 1);
        TreeAccess access = fs.Access();
        int probes = 0, pauses = 0;
        access.probe = [&](const WideText& path, bool) {
            EntryProbe probe;
            if (path == L"C:\\App\\a.dll" && probes++ < c.blockedProbes) probe.mark = c.mark;
            return probe;
        };
        access.pause = [&] { ++pauses; };
        const TreeCheck check = CheckTree(L"C:\\App", access, kWindowsPosix);
        EXPECT_EQ(check.reason, c.expected) << c.name;
        EXPECT_EQ(probes, c.probes) << c.name;
        EXPECT_EQ(pauses, c.probes - 1) << c.name;
    }
}

// ---- Links removed as themselves -----------------------------------------------

TEST(RemoveLinks, OnWindowsEachLinkGoesAsItselfAndTheTargetsStay) {
    FakeFileSystem fs = PackageTree();
    const TreeCheck check = CheckTree(L"C:\\App", fs.Access(), kWindowsPosix);
    ASSERT_FALSE(Blocks(check));
    EXPECT_TRUE(RemoveLinks(check.links, fs.Calls(), kWindowsPosix));
    std::vector<WideText> expected;
    for (const FoundLink& link : check.links) {
        expected.push_back((link.isFolder ? L"RemoveDirectory " : L"DeleteFile ") + link.path);
    }
    EXPECT_EQ(fs.calls, expected) << "one call per link, in the order found, of the link's kind";
    EXPECT_EQ(fs.nodes.count(L"C:\\App\\lib\\docs"), 0u);
    EXPECT_EQ(fs.nodes.count(L"C:\\App\\readme.lnk"), 0u);
    EXPECT_EQ(fs.nodes.count(L"C:\\Users\\me\\Documents\\mine.txt"), 1u) << "a target went";
    // What is left holds no link: the interpreter never meets one.
    EXPECT_TRUE(CheckTree(L"C:\\App", fs.Access(), kWindowsPosix).links.empty());
}

TEST(RemoveLinks, StopsAtTheFirstThatFails) {
    FakeFileSystem fs;
    std::vector<FoundLink> links = {{L"C:\\App\\a", true}, {L"C:\\App\\gone", true}, {L"C:\\App\\c", false}};
    fs.Link(L"C:\\App\\a", L"C:\\T", true);
    fs.Link(L"C:\\App\\c", L"C:\\T\\f", false);
    EXPECT_FALSE(RemoveLinks(links, fs.Calls(), kWindowsPosix));
    EXPECT_EQ(fs.calls, (std::vector<WideText>{L"RemoveDirectory C:\\App\\a", L"RemoveDirectory C:\\App\\gone"}));
}

TEST(RemoveLinks, WhereLinksCannotGoAsThemselvesNothingIsCalled) {
    FakeFileSystem fs = PackageTree();
    const std::vector<FoundLink> links = {{L"C:\\App\\lib\\docs", true}};
    EXPECT_FALSE(RemoveLinks(links, fs.Calls(), kWine));
    EXPECT_TRUE(fs.calls.empty());
    EXPECT_TRUE(RemoveLinks({}, fs.Calls(), kWine)) << "a tree without links needs nothing";
}

// ---- The extended form -------------------------------------------------------

TEST(ExtendedLengthPath, DrivesAndSharesOnly) {
    const struct {
        const wchar_t* path;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\App", L"\\\\?\\C:\\App"},
        {L"C:\\App\\", L"\\\\?\\C:\\App"},
        {L"c:/App//sub\\\\x", L"\\\\?\\c:\\App\\sub\\x"},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"\\\\server\\share\\App", L"\\\\?\\UNC\\server\\share\\App"},
        {L"\\\\server\\share\\App\\", L"\\\\?\\UNC\\server\\share\\App"},
        {L"\\\\?\\C:\\App", L""},
        {L"\\\\.\\C:\\App", L""},
        {L"\\\\\\server", L""},
        {L"App", L""},
        {L"C:App", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtendedLengthPath(c.path), WideText(c.expected)) << std::string(c.path, c.path + wcslen(c.path));
    }
}

}  // namespace
