#include "tree_check.h"

#include "files/path_absence.h"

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
        // Deleted by another program that still holds it: it goes when that
        // program closes it, so it is told apart from what cannot be reached.
        {"deletion pending", false, {OpenOutcome::kDeletePending, false, MarkOutcome::kNotTried}, kWindowsPosix,
         BlockReason::kDeletionPending},
        {"folder deletion pending", true, {OpenOutcome::kDeletePending, false, MarkOutcome::kNotTried}, kWindowsPosix,
         BlockReason::kDeletionPending},
        {"access denied, status unsaid", false, {OpenOutcome::kAccessDenied, false, MarkOutcome::kNotTried},
         kWindowsClassic, BlockReason::kDeniedOrPending},
        // An access list or a protected folder: the system says no deletion is pending.
        {"access denied, no deletion pending", false, {OpenOutcome::kDeniedLasting, false, MarkOutcome::kNotTried},
         kWindowsPosix, BlockReason::kAccessDenied},
        {"folder access denied, no deletion pending", true,
         {OpenOutcome::kDeniedLasting, false, MarkOutcome::kNotTried}, kWindowsPosix, BlockReason::kAccessDenied},
        // Gone between the listing and the probe: nothing left to remove.
        {"gone", false, {OpenOutcome::kGone, false, MarkOutcome::kNotTried}, kWine, BlockReason::kNone},
    };
    for (const JudgeCase& c : cases) {
        EXPECT_EQ(JudgeEntry(c.isFolder, c.probe, c.platform), c.expected) << c.name;
    }
}

// The deletion the removal makes removes a held file's name at once only when
// the volume can, the system's own calls do, and the volume is a local fixed
// one; every other case, and every fact not read, keeps the name.
TEST(DeletionStaysPending, OnlyWhereVolumeBuildAndDriveAllSayPosix) {
    const wchar_t* const local = L"\\\\?\\C:\\App";
    const struct {
        const char* name;
        bool underWine, flagsRead, posix;
        unsigned long build;
        const wchar_t* path;  // the checked path, in the extended form
        unsigned driveType;
        bool pending;
    } cases[] = {
        {"Windows 10 1903 on NTFS", false, true, true, 18362, local, kFixedDrive, false},
        {"Windows 11 on NTFS", false, true, true, 22631, local, kFixedDrive, false},
        // NTFS has reported the flag since before DeleteFileW used it.
        {"Windows 10 1809 (LTSC 2019, Server 2019)", false, true, true, 17763, local, kFixedDrive, true},
        {"Windows 10 1607 (LTSB 2016, Server 2016)", false, true, true, 14393, local, kFixedDrive, true},
        {"build not read", false, true, true, 0, local, kFixedDrive, true},
        {"no POSIX unlink on the volume (FAT, exFAT)", false, true, false, 22631, local, kFixedDrive, true},
        {"flags not read", false, false, true, 22631, local, kFixedDrive, true},
        // A share reports the server's flag; the client's deletion runs.
        {"a share", false, true, true, 22631, L"\\\\?\\UNC\\server\\apps\\App", kFixedDrive, true},
        {"a share that calls itself remote", false, true, true, 22631, L"\\\\?\\UNC\\server\\apps\\App", 4, true},
        {"a mapped network drive", false, true, true, 22631, L"\\\\?\\Z:\\App", 4, true},  // DRIVE_REMOTE
        {"a removable volume", false, true, true, 22631, L"\\\\?\\E:\\App", 2, true},     // DRIVE_REMOVABLE
        {"drive type unknown", false, true, true, 22631, local, 0, true},
        {"Wine, whatever it reports", true, true, true, 19043, local, kFixedDrive, true},
    };
    for (const auto& c : cases) {
        DeletionFacts facts;
        facts.underWine = c.underWine;
        facts.volumeFlagsRead = c.flagsRead;
        facts.volumeUnlinksPosix = c.posix;
        facts.systemBuild = c.build;
        facts.onShare = IsSharePath(c.path);
        facts.driveType = c.driveType;
        EXPECT_EQ(DeletionStaysPending(facts), c.pending) << c.name;
    }
}

TEST(ProbesWithNoSharing, OnlyFilesWhereDeletionStaysPending) {
    EXPECT_TRUE(ProbesWithNoSharing(false, kWine));
    EXPECT_TRUE(ProbesWithNoSharing(false, kWindowsClassic));
    EXPECT_FALSE(ProbesWithNoSharing(false, kWindowsPosix));
    EXPECT_FALSE(ProbesWithNoSharing(true, kWine));
}

// ---- The mark tried and taken back -------------------------------------------

// One handle's disposition calls, each answering as the case says, recorded in
// order; `marked` is what the file would be when the handle closes.
struct FakeMark {
    MarkCallResult extendedMark = MarkCallResult::kDone;
    MarkCallResult extendedKeep = MarkCallResult::kDone;
    bool plainMark = true;
    bool plainKeep = true;
    bool readOnly = false;
    std::vector<std::string> calls;
    bool marked = false;

    MarkCallResult SetExtended(bool remove) {
        calls.push_back(remove ? "ex delete" : "ex keep");
        const MarkCallResult result = remove ? extendedMark : extendedKeep;
        if (result == MarkCallResult::kDone) marked = remove;
        return result;
    }
    bool SetPlain(bool remove) {
        calls.push_back(remove ? "plain delete" : "plain keep");
        const bool done = remove ? plainMark : plainKeep;
        if (done) marked = remove;
        return done;
    }
    bool ReadOnly() const { return readOnly; }
};

TEST(MarkAndUnmark, AMarkOneClassCannotTakeBackIsTakenBackWithTheOther) {
    using R = MarkCallResult;
    const R done = R::kDone, refused = R::kRefused, unknown = R::kClassUnknown;
    const struct {
        const char* name;
        R extendedMark, extendedKeep;
        bool plainMark, plainKeep, readOnly;
        MarkOutcome expected;
        std::vector<std::string> calls;
        bool plainOnlyAfter;
    } cases[] = {
        {"extended", done, done, true, true, false, MarkOutcome::kMarked, {"ex delete", "ex keep"}, false},
        {"extended keep fails, plain takes it back", done, refused, true, true, false, MarkOutcome::kMarked,
         {"ex delete", "ex keep", "plain keep"}, false},
        {"neither takes it back", done, refused, true, false, false, MarkOutcome::kUnmarkFailed,
         {"ex delete", "ex keep", "plain keep"}, false},
        {"a running program", refused, done, true, true, false, MarkOutcome::kRefused, {"ex delete"}, false},
        {"extended unknown: plain", unknown, unknown, true, true, false, MarkOutcome::kMarked,
         {"ex delete", "plain delete", "plain keep"}, true},
        {"plain keep fails, extended takes it back", unknown, done, true, false, false, MarkOutcome::kMarked,
         {"ex delete", "plain delete", "plain keep", "ex keep"}, true},
        {"plain, neither takes it back", unknown, unknown, true, false, false, MarkOutcome::kUnmarkFailed,
         {"ex delete", "plain delete", "plain keep", "ex keep"}, true},
        {"plain refused", unknown, unknown, false, true, false, MarkOutcome::kRefused,
         {"ex delete", "plain delete"}, true},
        // Older systems refuse the plain mark on every read-only file.
        {"read-only, plain only", unknown, unknown, true, true, true, MarkOutcome::kNotTried, {"ex delete"}, true},
    };
    for (const auto& c : cases) {
        FakeMark fake;
        fake.extendedMark = c.extendedMark;
        fake.extendedKeep = c.extendedKeep;
        fake.plainMark = c.plainMark;
        fake.plainKeep = c.plainKeep;
        fake.readOnly = c.readOnly;
        bool plainOnly = false;
        EXPECT_EQ(MarkAndUnmark(fake, &plainOnly), c.expected) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
        EXPECT_EQ(plainOnly, c.plainOnlyAfter) << c.name;
        // Only a mark neither class could take back is left set.
        EXPECT_EQ(fake.marked, c.expected == MarkOutcome::kUnmarkFailed) << c.name;
    }
    // Once the system has refused the extended class, it is not asked again.
    FakeMark fake;
    bool plainOnly = true;
    EXPECT_EQ(MarkAndUnmark(fake, &plainOnly), MarkOutcome::kMarked);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"plain delete", "plain keep"}));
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
    std::vector<WideText> listed, probed;
    std::map<WideText, bool> probedAsLink;  // how each entry was asked to be opened
    WideText unlistable;
    // Lists no "." and "..": an empty folder's first call finds nothing.
    bool listsNoDots = false;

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

    bool List(const WideText& folder, std::vector<ListedEntry>* entries) {
        listed.push_back(folder);
        if (folder == unlistable) return ListingReadWhole(true, kErrorPathNotFound);
        const std::vector<WideText> names = Below(folder);
        if (names.empty() && listsNoDots) return ListingReadWhole(true, kErrorFileNotFound);
        for (const WideText& name : names) {
            const FakeNode& node = nodes.at(folder + L"\\" + name);
            entries->push_back(ListedEntry{name, node.isFolder, !node.linkTarget.empty(), node.bytes});
        }
        return ListingReadWhole(false, kErrorNoMoreFiles);
    }

    EntryProbe Probe(const WideText& path, bool isLink) {
        probed.push_back(path);
        probedAsLink[path] = isLink;
        return nodes.at(path).probe;
    }

    TreeAccess Access() {
        TreeAccess access;
        access.context = this;
        access.list = [](void* fs, const WideText& folder, std::vector<ListedEntry>* entries) {
            return static_cast<FakeFileSystem*>(fs)->List(folder, entries);
        };
        access.probe = [](void* fs, const WideText& path, bool, bool isLink) {
            return static_cast<FakeFileSystem*>(fs)->Probe(path, isLink);
        };
        return access;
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
    // Each link is probed as itself: it has to go as its own entry, and is
    // asked for what the link pass's open asks, every other entry for what
    // its own removal asks (a folder what its hold asks).
    EXPECT_EQ(fs.probedAsLink, (std::map<WideText, bool>{{L"C:\\App", false},
                                                         {L"C:\\App\\app.exe", false},
                                                         {L"C:\\App\\lib", false},
                                                         {L"C:\\App\\lib\\a.js", false},
                                                         {L"C:\\App\\lib\\b.js", false},
                                                         {L"C:\\App\\lib\\docs", true},
                                                         {L"C:\\App\\readme.lnk", true}}));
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

// How a listing ends: out of entries, or an empty folder where the file
// system lists no "." and ".." (its first call finds nothing); any other
// error leaves the folder unread.
TEST(ListingReadWhole, NoMoreFilesAndAnEmptyFirstCallOnly) {
    const struct {
        bool firstCall;
        unsigned long error;
        bool whole;
    } cases[] = {
        {false, kErrorNoMoreFiles, true},  {true, kErrorNoMoreFiles, true},
        {true, kErrorFileNotFound, true},  {false, kErrorFileNotFound, false},
        {true, kErrorPathNotFound, false}, {true, 5, false},  // ERROR_ACCESS_DENIED
        {false, 59, false},                                    // ERROR_UNEXP_NET_ERR
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListingReadWhole(c.firstCall, c.error), c.whole) << c.firstCall << " " << c.error;
    }
}

TEST(CheckTree, AnEmptyFolderWhereNoDotsAreListedIsEmptyNotUnreachable) {
    FakeFileSystem fs = PackageTree();
    fs.listsNoDots = true;
    fs.Folder(L"C:\\App\\empty");
    fs.Folder(L"C:\\App\\lib\\empty too");
    const TreeCheck check = CheckTree(L"C:\\App", fs.Access(), kWindowsPosix);
    EXPECT_FALSE(Blocks(check)) << "blocked at " << std::string(check.blockingPath.begin(), check.blockingPath.end());
    EXPECT_EQ(check.folders, 4u);
    EXPECT_EQ(check.files, 3u);
    // An empty top folder too.
    FakeFileSystem empty;
    empty.listsNoDots = true;
    empty.Folder(L"C:\\App");
    EXPECT_FALSE(Blocks(CheckTree(L"C:\\App", empty.Access(), kWindowsPosix)));
}

// A handle that comes and goes (an indexer, a program just ending) is waited
// for, and so is a file another program has deleted and still holds, which
// goes once that program closes it (Windows opens it as access denied); one
// that stays counts; a mark that could not be taken back, or an entry that
// cannot be reached, is never tried again.
TEST(CheckTree, TriesABlockThatMayClearAgainAndNeverAFailedUnmark) {
    const EntryProbe free;
    const EntryProbe gone{OpenOutcome::kGone, false, MarkOutcome::kNotTried};
    const EntryProbe running{OpenOutcome::kOpened, false, MarkOutcome::kRefused};
    const EntryProbe pending{OpenOutcome::kDeletePending, false, MarkOutcome::kNotTried};
    const EntryProbe denied{OpenOutcome::kAccessDenied, false, MarkOutcome::kNotTried};
    const struct {
        const char* name;
        EntryProbe blocked;
        int blockedProbes;  // before the file is free
        EntryProbe cleared;
        BlockReason expected;
        int probes;
    } cases[] = {
        {"cleared after two", running, 2, free, BlockReason::kNone, 3},
        {"never clears", running, 1000, free, BlockReason::kRunningOrMapped, kProbeTries},
        {"unmark failed", {OpenOutcome::kOpened, false, MarkOutcome::kUnmarkFailed}, 1000, free,
         BlockReason::kUnmarkFailed, 1},
        {"deletion pending, then gone", pending, 2, gone, BlockReason::kNone, 3},
        {"deletion pending stays", pending, 1000, gone, BlockReason::kDeletionPending, kProbeTries},
        {"access denied, status unsaid, then gone", denied, 4, gone, BlockReason::kNone, 5},
        {"access denied stays", denied, 1000, gone, BlockReason::kDeniedOrPending, kProbeTries},
        // Inside a folder a lasting denial stops the removal as any other.
        {"access denied, no deletion pending, stays", {OpenOutcome::kDeniedLasting, false, MarkOutcome::kNotTried},
         1000, gone, BlockReason::kAccessDenied, kProbeTries},
        {"cannot be reached", {OpenOutcome::kFailed, false, MarkOutcome::kNotTried}, 1000, free,
         BlockReason::kUnreachable, 1},
    };
    for (const auto& c : cases) {
        FakeFileSystem fs;
        fs.Folder(L"C:\\App");
        fs.File(L"C:\\App\\a.dll", 1);
        // The file blocks for its first probes, then is free.
        struct Retries {
            FakeFileSystem* fs;
            const decltype(c)& row;
            int probes = 0, pauses = 0;
        } retries{&fs, c};
        TreeAccess access;
        access.context = &retries;
        access.list = [](void* context, const WideText& folder, std::vector<ListedEntry>* entries) {
            return static_cast<Retries*>(context)->fs->List(folder, entries);
        };
        access.probe = [](void* context, const WideText& path, bool, bool) {
            Retries* r = static_cast<Retries*>(context);
            if (path != L"C:\\App\\a.dll") return EntryProbe();
            return r->probes++ < r->row.blockedProbes ? r->row.blocked : r->row.cleared;
        };
        access.pause = [](void* context) { ++static_cast<Retries*>(context)->pauses; };
        const TreeCheck check = CheckTree(L"C:\\App", access, kWindowsPosix);
        EXPECT_EQ(check.reason, c.expected) << c.name;
        EXPECT_EQ(retries.probes, c.probes) << c.name;
        EXPECT_EQ(retries.pauses, c.probes - 1) << c.name;
    }
}

// The single file is judged on its own as an entry of a tree is: a link where
// links cannot go as themselves blocks unopened, anything else is probed
// with the same retries.
TEST(JudgeListedEntry, AnEntryOnItsOwnIsJudgedAsInsideATree) {
    FakeFileSystem fs;
    fs.File(L"C:\\single.txt", 5);
    fs.Link(L"C:\\link.txt", L"C:\\Users\\me\\mine.txt", false);
    EXPECT_EQ(JudgeListedEntry(L"C:\\link.txt", false, true, fs.Access(), kWine), BlockReason::kLinkNotRemovable);
    EXPECT_TRUE(fs.probed.empty()) << "a link was opened where that reaches its target";
    EXPECT_EQ(JudgeListedEntry(L"C:\\link.txt", false, true, fs.Access(), kWindowsPosix), BlockReason::kNone);
    EXPECT_EQ(JudgeListedEntry(L"C:\\single.txt", false, false, fs.Access(), kWine), BlockReason::kNone);
    fs.nodes[L"C:\\single.txt"].probe = EntryProbe{OpenOutcome::kSharingViolation, false, MarkOutcome::kNotTried};
    fs.probed.clear();
    EXPECT_EQ(JudgeListedEntry(L"C:\\single.txt", false, false, fs.Access(), kWine), BlockReason::kNotSharingDelete);
    EXPECT_EQ(fs.probed.size(), static_cast<size_t>(kProbeTries));
}

// Line 3 stops the whole uninstall for what is in use, and for what cannot be
// told from it; a denial that the system says is no pending deletion leaves
// it alone (it stays, the rest goes, the box says the uninstall failed).
TEST(SingleFileBlocks, InUseBlocksEverythingAndALastingDenialOnlyTheFile) {
    const struct {
        BlockReason reason;
        bool blocks;
    } cases[] = {
        {BlockReason::kNone, false},
        {BlockReason::kAccessDenied, false},
        {BlockReason::kDeniedOrPending, true},
        {BlockReason::kDeletionPending, true},
        {BlockReason::kNotSharingDelete, true},
        {BlockReason::kHeldWherePending, true},
        {BlockReason::kRunningOrMapped, true},
        {BlockReason::kUnmarkFailed, true},
        {BlockReason::kUnreachable, true},
        {BlockReason::kLinkNotRemovable, true},
    };
    for (const auto& c : cases) EXPECT_EQ(SingleFileBlocks(c.reason), c.blocks) << BlockReasonName(c.reason);
}

// ---- The extended form -------------------------------------------------------

// Whether one folder line's folder lies in the other's: then its own hold
// would stand in the way of the other's removal.
TEST(IsSameOrBelow, TheFolderItselfAndWhatLiesBelowItOnly) {
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
        bool expected;
    } cases[] = {
        {L"\\\\?\\C:\\App", L"\\\\?\\C:\\App", true},
        {L"\\\\?\\C:\\app\\bin", L"\\\\?\\C:\\App", true},
        {L"\\\\?\\C:\\App\\bin", L"\\\\?\\C:\\", true},  // a root keeps its backslash
        {L"\\\\?\\C:\\App Data", L"\\\\?\\C:\\App", false},
        {L"\\\\?\\C:\\Ap", L"\\\\?\\C:\\App", false},
        {L"\\\\?\\C:\\App", L"\\\\?\\C:\\App\\bin", false},
        {L"\\\\?\\D:\\App", L"\\\\?\\C:\\App", false},
        {L"", L"\\\\?\\C:\\App", false},
        {L"\\\\?\\C:\\App", L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSameOrBelow(c.path, c.folder), c.expected) << "row " << (&c - cases);
}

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
