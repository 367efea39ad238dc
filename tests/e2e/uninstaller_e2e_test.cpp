// End-to-end tests of the uninstaller under Wine: a real installation in a
// folder with spaces and Chinese characters, the real two stages, and every
// message box read and answered as a user would.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "kit.h"
#include "message_boxes.h"
#include "tree_check.h"
#include "uninstall_fixture.h"
#include "uninstall_texts.h"

using namespace testsupport;
using namespace uninstalltest;

namespace {

std::string ToHexNumber(unsigned long value) {
    char text[16];
    wsprintfA(text, "%lx", value);
    return text;
}

TEST_F(UninstallerTest, ConfirmedRemovesWhatTheManifestNamesInOrder) {
    // The program folder is the larger one, so the moment between the two
    // removals, when only the second folder is gone, lasts as long as the
    // interpreter takes over the program folder's 2000 files.
    Installation inst = MakeInstallation("confirm", "\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC", 300);
    FillFolder(inst.programFolder, 2000);
    WriteManifest(inst, ManifestFor(inst));

    // Samples both folders while the removals run: the program folder may
    // never be seen gone while the second folder is still there, and the
    // moment in between must be seen.
    std::atomic<bool> watching{true}, betweenSeen{false}, wrongOrderSeen{false};
    std::thread watcher([&] {
        while (watching) {
            // The program folder first: seen gone, the second folder must
            // have gone before, however long this thread was held up.
            bool program = Exists(inst.programFolder);
            bool second = Exists(inst.secondFolder);
            if (!second && program) betweenSeen = true;
            if (second && !program) wrongOrderSeen = true;
            Sleep(1);
        }
    });
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk, BoxAction::kOk});
    watching = false;
    watcher.join();

    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    EXPECT_FALSE(wrongOrderSeen) << "the program folder went before the second folder";
    EXPECT_TRUE(betweenSeen) << "the second folder was never seen gone before the program folder";
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

struct DeclineCase {
    const char* name;
    BoxAction action;
};

class DeclineTest : public UninstallerTest, public testing::WithParamInterface<DeclineCase> {};

TEST_P(DeclineTest, RemovesNothing) {
    Installation inst = MakeInstallation(GetParam().name);
    WriteManifest(inst, ManifestFor(inst));
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {GetParam().action});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp")}));
    ExpectNothingRemoved(inst);
    ExpectCopyRemovedItself();
}

INSTANTIATE_TEST_SUITE_P(Uninstaller, DeclineTest,
                         testing::Values(DeclineCase{"cancel", BoxAction::kCancel},
                                         DeclineCase{"escape", BoxAction::kEscape},
                                         DeclineCase{"close", BoxAction::kSysClose}),
                         [](const testing::TestParamInfo<DeclineCase>& info) {
                             return std::string(info.param.name);
                         });

struct BadManifestCase {
    const char* name;
    const char* bytes;  // nullptr: no manifest at all
    size_t size;
    bool missing;
};

class BadManifestTest : public CheckedUninstallerTest,
                        public testing::WithParamInterface<BadManifestCase> {};

TEST_P(BadManifestTest, IsReportedAndNothingRemoved) {
    const BadManifestCase& c = GetParam();
    Installation inst = MakeInstallation(c.name);
    if (c.bytes) WriteManifest(inst, std::string(c.bytes, c.size));
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {});
    EXPECT_EQ(boxes, (std::vector<Box>{c.missing ? kMissingBox : kDamagedBox}));
    ExpectNothingRemoved(inst);
    ExpectCopyRemovedItself();
}

#define BYTES(text) text, sizeof(text) - 1
INSTANTIATE_TEST_SUITE_P(
    Uninstaller, BadManifestTest,
    testing::Values(BadManifestCase{"missing", nullptr, 0, true},
                    BadManifestCase{"lf_only", BYTES("C:\\a\nC:\\b\nC:\\c\nx.exe\n"), false},
                    BadManifestCase{"extra_empty_line", BYTES("C:\\a\r\nC:\\b\r\nC:\\c\r\nx.exe\r\n\r\n"), false},
                    BadManifestCase{"three_lines", BYTES("C:\\a\r\nC:\\b\r\nx.exe"), false},
                    BadManifestCase{"zero_byte", BYTES("C:\\a\r\nC:\\b\0\r\nC:\\c\r\nx.exe"), false},
                    BadManifestCase{"empty", BYTES(""), false}),
    [](const testing::TestParamInfo<BadManifestCase>& info) { return std::string(info.param.name); });

TEST_F(UninstallerTest, DirectoryNamedLikeTheManifestIsDamaged) {
    Installation inst = MakeInstallation("manifest_dir");
    ASSERT_TRUE(CreateDirectoryA(JoinPath(inst.programFolder, kManifestFileName).c_str(), nullptr));
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {}), (std::vector<Box>{kDamagedBox}));
    ExpectNothingRemoved(inst);
}

TEST_F(UninstallerTest, OneEmptyArgumentIsTheSecondStageWithNoFolder) {
    Installation inst = MakeInstallation("empty_argument");
    WriteManifest(inst, ManifestFor(inst));
    // Run in place, not as the relocated copy: it must not remove itself.
    EXPECT_EQ(Run(Quoted(inst.uninstaller) + " \"\"", {}), (std::vector<Box>{kMissingBox}));
    ExpectNothingRemoved(inst);
    ExpectNoSelfRemoval(inst.uninstaller);
}

// Where a second stage runs from decides whether it removes itself: only
// "卸载.exe" directly in the temporary folder does, however the folder and the
// name are spelled. Anything else (a deployment tool's "/S" in place, a copy
// elsewhere, another name) ends after its boxes and stays.
enum class Place { kInstalled, kOutsideTemp, kTempSubfolder, kTemp };
enum class TempSpelling { kAsIs, kOtherCase, kShort };

struct PlaceCase {
    const char* name;
    Place place;
    const char* exeName;   // for the places other than the installed one
    const char* argument;  // nullptr: the program folder, quoted
    TempSpelling temp;
    bool removesItself;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class SelfRemovalPlaceTest : public UninstallerTest, public testing::WithParamInterface<PlaceCase> {};

std::string AsciiUpper(std::string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            ++i;  // a double-byte character stays as it is
        } else if (byte >= 'a' && byte <= 'z') {
            text[i] = static_cast<char>(byte - 'a' + 'A');
        }
    }
    return text;
}

TEST_P(SelfRemovalPlaceTest, OnlyTheRelocatedCopyRemovesItself) {
    const PlaceCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("place_") + c.name);
    WriteManifest(inst, ManifestFor(inst));
    // A temporary folder whose long name differs from its short one.
    std::string temp = MakeFreshFolder("\xD7\xD4\xC9\xBE \xC1\xD9\xCA\xB1\\" + std::string(c.name) +
                                       " temporary folder");  // 自删 临时
    ASSERT_FALSE(temp.empty());
    std::string program = inst.uninstaller;
    switch (c.place) {
        case Place::kInstalled: break;
        case Place::kOutsideTemp: program = CopyProgram("uninstaller.exe", inst.root, c.exeName); break;
        case Place::kTempSubfolder:
            ASSERT_TRUE(CreateDirectoryA(JoinPath(temp, "sub").c_str(), nullptr));
            program = CopyProgram("uninstaller.exe", JoinPath(temp, "sub"), c.exeName);
            break;
        case Place::kTemp: program = CopyProgram("uninstaller.exe", temp, c.exeName); break;
    }
    ASSERT_FALSE(program.empty());
    std::string tempAsGiven = temp;
    if (c.temp == TempSpelling::kOtherCase) tempAsGiven = AsciiUpper(temp);
    if (c.temp == TempSpelling::kShort) {
        char shortForm[MAX_PATH + 1] = {};
        DWORD n = GetShortPathNameA(temp.c_str(), shortForm, sizeof shortForm);
        ASSERT_TRUE(n > 0 && n < sizeof shortForm);
        tempAsGiven = shortForm;
        ASSERT_NE(tempAsGiven, temp);
    }
    StartOptions options;
    options.environment = EnvironmentWithTemp(tempAsGiven);

    std::string argument = c.argument ? c.argument : Quoted(inst.programFolder);
    std::vector<Box> boxes = Run(Quoted(program) + " " + argument, {BoxAction::kCancel}, options);
    EXPECT_EQ(boxes, (std::vector<Box>{c.argument ? kMissingBox : AskBox("MyApp")}));
    ExpectNothingRemoved(inst);
    if (c.removesItself) {
        ExpectSelfRemoval(temp, c.exeName);
    } else {
        ExpectNoSelfRemoval(program);
        EXPECT_FALSE(Exists(JoinPath(temp, kSelfRemovalScriptName)));
    }
    RemoveTree(temp);
}

const char kUpperCopyName[] = "\xD0\xB6\xD4\xD8.EXE";  // 卸载.EXE

INSTANTIATE_TEST_SUITE_P(
    Uninstaller, SelfRemovalPlaceTest,
    testing::Values(
        PlaceCase{"installed_with_a_switch", Place::kInstalled, "", "/S", TempSpelling::kAsIs, false},
        PlaceCase{"installed_with_its_folder", Place::kInstalled, "", nullptr, TempSpelling::kAsIs, false},
        PlaceCase{"copy_outside_temp", Place::kOutsideTemp, kRelocatedCopyName, nullptr, TempSpelling::kAsIs, false},
        PlaceCase{"copy_in_a_temp_subfolder", Place::kTempSubfolder, kRelocatedCopyName, nullptr, TempSpelling::kAsIs, false},
        PlaceCase{"other_name_in_temp", Place::kTemp, "uninstaller.exe", nullptr, TempSpelling::kAsIs, false},
        PlaceCase{"copy_in_temp", Place::kTemp, kRelocatedCopyName, nullptr, TempSpelling::kAsIs, true},
        PlaceCase{"copy_in_temp_named_upper_case", Place::kTemp, kUpperCopyName, nullptr, TempSpelling::kAsIs, true},
        PlaceCase{"temp_given_in_other_case", Place::kTemp, kRelocatedCopyName, nullptr, TempSpelling::kOtherCase, true},
        PlaceCase{"temp_given_in_short_form", Place::kTemp, kRelocatedCopyName, nullptr, TempSpelling::kShort, true}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST_F(UninstallerTest, TwoArgumentsAreTheFirstStage) {
    Installation inst = MakeInstallation("two_arguments");
    WriteManifest(inst, ManifestFor(inst));
    EXPECT_EQ(Run(Quoted(inst.uninstaller) + " a b", {BoxAction::kCancel}),
              (std::vector<Box>{AskBox("MyApp")}));
    ExpectNothingRemoved(inst);
    ExpectCopyRemovedItself();
}

TEST_F(UninstallerTest, SecondFirstStageWhileTheCopyRunsFails) {
    Installation inst = MakeInstallation("second_first_stage");
    WriteManifest(inst, ManifestFor(inst));
    Process first;
    ASSERT_TRUE(first.Start(Quoted(inst.uninstaller)));
    HWND ask = WaitForMessageBox(kHungMs, BoxOwners{{first.id()}, {kRelocatedCopyName}});
    ASSERT_NE(ask, nullptr);

    Process second;
    ASSERT_TRUE(second.Start(Quoted(inst.uninstaller)));
    HWND failed = WaitForMessageBox(kHungMs, second.id());
    ASSERT_NE(failed, nullptr);
    MessageBoxView view;
    ASSERT_TRUE(ReadMessageBox(failed, &view));
    EXPECT_EQ((Box{view.title, view.text, view.style}), kFailedBox);
    ActOnMessageBox(failed, BoxAction::kOk);
    EXPECT_TRUE(second.Wait(kHungMs));

    ActOnMessageBox(ask, BoxAction::kCancel);
    EXPECT_TRUE(WaitUntil(NoCopyRunning, kHungMs));
    ExpectNothingRemoved(inst);
}

// Something outside the uninstaller holds an entry of a folder it would
// remove, or the single file. The interpreter would delete the rest around
// it, the manifest and the installed uninstaller too; instead nothing goes,
// the user is told, and once the entry is free the installation uninstalls
// as usual. The single file is judged as an entry of the folders is: deleted
// first, it would otherwise stay while both folders went. A subfolder that a
// sync or backup agent holds for deletion, sharing everything, refuses the
// removal's own hold of it, which shares no deletion.
enum class Hold { kNoSharing, kAllButDelete, kEverything, kCurrentDirectory, kRunningProgram, kFolderForDeletion };
enum class Where { kProgramFolder, kSecondFolder, kSingleFile };

struct InUseCase {
    const char* name;
    Hold hold;
    Where where;
};

void PrintTo(const InUseCase& c, std::ostream* out) { *out << c.name; }

class EntryInUseTest : public CheckedUninstallerTest, public testing::WithParamInterface<InUseCase> {};

TEST_P(EntryInUseTest, StopsTheRemovalBeforeAnythingGoes) {
    const InUseCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("in_use_") + c.name);
    std::string held = inst.singleFile;
    if (c.where == Where::kSingleFile && c.hold == Hold::kRunningProgram) {
        // Line 3 names a program of the installation that still runs.
        ASSERT_TRUE(DeleteFileA(inst.singleFile.c_str()));
        inst.singleFile = CopyProgram("sleeper.exe", inst.root, "\xB5\xA5\xB8\xF6 \xB3\xCC\xD0\xF2.exe");  // 单个 程序.exe
        held = inst.singleFile;
        ASSERT_FALSE(held.empty());
    } else if (c.where != Where::kSingleFile) {
        // 子目录, which FillFolder makes in every folder.
        const std::string sub = JoinPath(c.where == Where::kSecondFolder ? inst.secondFolder : inst.programFolder,
                                         "\xD7\xD3\xC4\xBF\xC2\xBC");
        const bool folderHeld = c.hold == Hold::kCurrentDirectory || c.hold == Hold::kFolderForDeletion;
        held = folderHeld ? sub : JoinPath(sub, "held.txt");
        if (!folderHeld) {
            ASSERT_TRUE(WriteBytes(held, "in use"));
        }
    }
    WriteManifest(inst, ManifestFor(inst));
    // Before the hold: a folder held for deletion refuses a listing that shares no deletion.
    std::set<std::string> before = TreeBelow(inst.root);
    HANDLE file = INVALID_HANDLE_VALUE;
    Process holder;
    switch (c.hold) {
        case Hold::kNoSharing:
        case Hold::kAllButDelete:
        case Hold::kEverything: {
            DWORD sharing = c.hold == Hold::kNoSharing     ? 0
                            : c.hold == Hold::kAllButDelete ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                            : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
            file = CreateFileA(held.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            break;
        }
        case Hold::kCurrentDirectory: {
            // As a server started from the folder keeps it.
            StartOptions options;
            options.currentDirectory = held;
            ASSERT_TRUE(holder.Start(Quoted(BinPath("sleeper.exe")) + " 60000", options));
            break;
        }
        case Hold::kRunningProgram:
            ASSERT_TRUE(holder.Start(Quoted(held) + " 600000"));
            break;
        case Hold::kFolderForDeletion:
            file = CreateFileA(held.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            break;
    }

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    holder.Kill();
    holder.Wait(10000);

    // Held with every sharing, a file's deleted name stays until it is
    // closed where deletion is classic (both Wines, FAT, Windows before
    // 1903); elsewhere it goes at once, and the folders with it.
    if (c.hold == Hold::kEverything && !DeletedNamesStayWhileHeld(inst.root.c_str())) {
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
        ExpectInstallationRemoved(inst);
        ExpectNoScriptsLeft();
        ExpectCopyRemovedItself();
        return;
    }
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_EQ(TreeBelow(inst.root), before) << "something was removed";
    // The check names what stops the uninstall.
    EXPECT_NE(check_.output.find("stops the uninstall: [" + held + "]"), std::string::npos) << check_.output;
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();

    DeleteFileA(kShellOpenLog);
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}),
              (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Uninstaller, EntryInUseTest,
    testing::Values(InUseCase{"held_with_no_sharing", Hold::kNoSharing, Where::kProgramFolder},
                    InUseCase{"held_sharing_all_but_delete", Hold::kAllButDelete, Where::kSecondFolder},
                    InUseCase{"held_sharing_everything", Hold::kEverything, Where::kProgramFolder},
                    InUseCase{"current_directory_of_a_process", Hold::kCurrentDirectory, Where::kSecondFolder},
                    InUseCase{"folder_held_for_deletion_sharing_everything", Hold::kFolderForDeletion,
                              Where::kSecondFolder},
                    InUseCase{"single_file_held_with_no_sharing", Hold::kNoSharing, Where::kSingleFile},
                    InUseCase{"single_file_held_sharing_everything", Hold::kEverything, Where::kSingleFile},
                    InUseCase{"single_file_a_running_program", Hold::kRunningProgram, Where::kSingleFile}),
    [](const testing::TestParamInfo<InUseCase>& info) { return std::string(info.param.name); });

// A handle that goes in a moment (an indexer's, an antivirus', a program
// that is just closing) does not stop the uninstall: an entry in use is
// tried again for about a second before it counts. Here a file is held
// without delete sharing and let go after the confirmation, once the check
// has met it and before its tries end. When that is depends on the machine,
// so it is measured first on a copy of the installation with nothing held:
// the first removal script appears just before the one pass, which is the
// check, opens the entries of this small tree, a moment before it reaches
// the file. Tried once only, the file would still be held when the pass
// met it, and nothing would go.
class LetGoTest : public UninstallerTest {
protected:
    // Milliseconds from OK on the confirmation to the first removal script.
    DWORD TimeToTheFirstScript(const Installation& inst) {
        std::atomic<DWORD> answered{0}, scripted{0};
        std::atomic<bool> done{false};
        std::thread watch([&] {
            while (!done && scripted == 0) {
                if (answered != 0 && !FilesMatching(TempFolder() + "*_Speed.bat").empty()) {
                    scripted = GetTickCount() - answered;
                }
                Sleep(answered != 0 ? 5 : 20);
            }
        });
        beforeAnswer_ = [&](const Box& box) {
            if (box == AskBox("MyApp")) answered = GetTickCount();
        };
        const std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
        done = true;
        watch.join();
        beforeAnswer_ = nullptr;
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
        DeleteFileA(kShellOpenLog);  // its self-removal, which the next run's replaces
        return scripted;
    }
};

TEST_F(LetGoTest, AnEntryLetGoWhileItIsTriedAgainIsRemovedWithTheRest) {
    const std::string sub = "\xD7\xD3\xC4\xBF\xC2\xBC";  // 子目录, which FillFolder makes in every folder
    // A busy machine may walk the second installation much faster than it
    // walked the first, and let go only after the tries have ended: such a
    // run is tried again, measured anew. Tried once only, every run fails.
    constexpr int kAttempts = 3;
    Installation inst;
    std::vector<Box> boxes;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = "let_go" + std::to_string(attempt);
        Installation timing = MakeInstallation(name + "_timing");
        ASSERT_TRUE(WriteBytes(JoinPath(JoinPath(timing.programFolder, sub), "held.txt"), "in use"));
        WriteManifest(timing, ManifestFor(timing));
        const DWORD walkedMs = TimeToTheFirstScript(timing);
        ASSERT_GT(walkedMs, 0u) << "no removal script was seen";

        inst = MakeInstallation(name);
        const std::string held = JoinPath(JoinPath(inst.programFolder, sub), "held.txt");
        ASSERT_TRUE(WriteBytes(held, "in use"));
        WriteManifest(inst, ManifestFor(inst));
        HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // A quarter of the tries' time past the script: the tries end at
        // the earliest three quarters later.
        const DWORD letGoMs = walkedMs + (kProbeTries - 1) * kProbePauseMs / 4;
        std::thread holder;
        beforeAnswer_ = [&](const Box& box) {
            if (!(box == AskBox("MyApp")) || holder.joinable()) return;
            holder = std::thread([file, letGoMs] {
                Sleep(letGoMs);
                CloseHandle(file);
            });
        };
        boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
        beforeAnswer_ = nullptr;
        if (holder.joinable()) {
            holder.join();
        } else {
            CloseHandle(file);
        }
        if (boxes == std::vector<Box>{AskBox("MyApp"), kDoneBox}) break;
    }
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectInstallationRemoved(inst);
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

// A window on a folder (Explorer's, started by a double-click in it, or an
// editor's, a dev server's, a sync client's watcher) holds it open with every
// sharing and a change notification pending. It does not stop the removal:
// a folder marked deleted is let go. One watcher here on the program folder,
// one on a subfolder of the second folder; each lets go once its folder is
// empty, as Explorer does when told.
TEST_F(UninstallerTest, WatchersOnTheFoldersDoNotStopTheUninstall) {
    Installation inst = MakeInstallation("watched");
    WriteManifest(inst, ManifestFor(inst));
    const std::string watched[] = {inst.programFolder, JoinPath(inst.secondFolder, "\xD7\xD3\xC4\xBF\xC2\xBC")};
    Process watchers[2];
    for (int i = 0; i < 2; ++i) {
        const std::string ready = JoinPath(inst.root, "watching" + std::to_string(i));
        ASSERT_TRUE(watchers[i].Start(Quoted(BinPath("watcher.exe")) + " " + Quoted(watched[i]) + " " + Quoted(ready)));
        ASSERT_TRUE(WaitUntil([&] { return Exists(ready); }, kHungMs)) << "the watcher did not start watching";
    }

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    // A watcher whose folder stays never lets go: no use waiting for it.
    for (Process& watcher : watchers) {
        if (!HasFailure()) {
            EXPECT_TRUE(watcher.Wait(kHungMs)) << "a watcher did not let go";
        }
        watcher.Kill();
    }
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

// ---- The one pass ------------------------------------------------------------

// The uninstaller holds every entry of both folders, marks each and closes
// them, which deletes them; past its bound it leaves the rest to the walks
// by path (the check's, the script's, the finishing pass's). The test build
// `uninstaller_bounded` holds two entries of each folder at the most, so
// that nearly all of an installation lies past the bound: it goes as a whole,
// and a file in use past the bound stops everything before anything goes.
class BoundedOnePassTest : public UninstallerTest {};

TEST_F(BoundedOnePassTest, PastTheBoundTheRestGoesByTheWalksAllOrNothing) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a file past the bound in use" : "nothing in use");
        Installation inst = MakeInstallation(held ? "bounded_in_use" : "bounded");
        ASSERT_FALSE(CopyProgram("uninstaller_bounded.exe", inst.programFolder, "uninstaller.exe").empty());
        WriteManifest(inst, ManifestFor(inst));
        // Below 子目录, past the bound whichever entry the pass holds first.
        const std::string heldPath = JoinPath(JoinPath(inst.programFolder, "\xD7\xD3\xC4\xBF\xC2\xBC"), "f1.txt");
        const std::set<std::string> before = TreeBelow(inst.root);
        HANDLE file = INVALID_HANDLE_VALUE;
        if (held) {
            file = CreateFileA(heldPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
        }
        const std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (held) {
            EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
            EXPECT_EQ(TreeBelow(inst.root), before) << "something was removed";
        } else {
            EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
            ExpectInstallationRemoved(inst);
        }
        EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
        ExpectNoScriptsLeft();
        ExpectCopyRemovedItself();
        DeleteFileA(kShellOpenLog);  // its self-removal, which the next run's replaces
    }
}

// Another program opens a file of the program folder after the check has
// passed, at the moment the first removal script appears (a server started
// again), and keeps it without delete sharing until the uninstall ends. Either
// the one pass meets its handle and nothing goes, or the program meets the
// pass's hold and everything goes: never a half-removed installation.
TEST_F(UninstallerTest, AProgramOpeningAFileAfterTheCheckMeetsARefusalAllOrNothing) {
    constexpr int kFiles = 3000;
    Installation inst = MakeInstallation("late_opener", kProgramFolderName, kFiles);
    WriteManifest(inst, ManifestFor(inst));
    const std::string late = JoinPath(inst.programFolder, "f1500.txt");
    const std::set<std::string> before = TreeBelow(inst.root);
    std::atomic<bool> done{false}, opened{false};
    std::thread opener([&] {
        while (!done && FilesMatching(TempFolder() + "*_Speed.bat").empty()) Sleep(1);
        if (done) return;
        HANDLE file = CreateFileA(late.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;  // met the pass's hold: the file is the uninstaller's
        opened = true;
        while (!done) Sleep(10);
        CloseHandle(file);
    });
    const std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    done = true;
    opener.join();
    if (boxes == std::vector<Box>{AskBox("MyApp"), kDoneBox}) {
        ExpectInstallationRemoved(inst);
    } else {
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
        EXPECT_TRUE(opened) << "refused though nothing was in use";
        EXPECT_EQ(TreeBelow(inst.root), before) << "half removed";
    }
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

// Lines that lie one in the other: the second folder inside the program
// folder or around it, both naming one folder, line 3 inside a folder. The
// outer folder's pass holds the inner's entries as its own, so all of it
// goes in one pass; a file in use in the inner folder stops everything.
struct NestedCase {
    const char* name;
    bool inUse;
    // The lines, from the installation: program folder, second folder, line 3.
    std::string (*lines)(const Installation& inst);
};

void PrintTo(const NestedCase& c, std::ostream* out) { *out << c.name; }

std::string SecondInsideProgram(const Installation& inst) {
    return inst.programFolder + "\r\n" + JoinPath(inst.programFolder, "\xD7\xD3\xC4\xBF\xC2\xBC") + "\r\n" +
           inst.singleFile + "\r\nMyApp.exe\r\n";
}
std::string ProgramInsideSecond(const Installation& inst) {
    return inst.programFolder + "\r\n" + inst.root + "\\\xC4\xDA\xCD\xE2\r\n" + inst.singleFile + "\r\nMyApp.exe\r\n";
}
std::string BothTheProgramFolder(const Installation& inst) {
    return inst.programFolder + "\r\n" + inst.programFolder + "\r\n" + inst.singleFile + "\r\nMyApp.exe\r\n";
}
std::string SingleFileInsideSecond(const Installation& inst) {
    return inst.programFolder + "\r\n" + inst.secondFolder + "\r\n" + JoinPath(inst.secondFolder, "f0.txt") +
           "\r\nMyApp.exe\r\n";
}

class NestedLinesTest : public UninstallerTest, public testing::WithParamInterface<NestedCase> {};

TEST_P(NestedLinesTest, GoInOnePassAllOrNothing) {
    const NestedCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("nested_") + c.name);
    const std::string outer = JoinPath(inst.root, "\xC4\xDA\xCD\xE2");  // 内外, around the program folder
    const bool programInside = c.lines == ProgramInsideSecond;
    if (programInside) {
        // The program folder moved into the second folder's place.
        ASSERT_TRUE(CreateDirectoryA(outer.c_str(), nullptr));
        const std::string moved = JoinPath(outer, kProgramFolderName);
        ASSERT_TRUE(MoveFileA(inst.programFolder.c_str(), moved.c_str()));
        inst.programFolder = moved;
        inst.uninstaller = JoinPath(moved, "uninstaller.exe");
    }
    WriteManifest(inst, c.lines(inst));
    const std::string held = JoinPath(JoinPath(inst.programFolder, "\xD7\xD3\xC4\xBF\xC2\xBC"), "f1.txt");
    const std::set<std::string> before = TreeBelow(inst.root);
    HANDLE file = INVALID_HANDLE_VALUE;
    if (c.inUse) {
        file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    const std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (c.inUse) {
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
        EXPECT_EQ(TreeBelow(inst.root), before) << "something was removed";
    } else {
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
        EXPECT_FALSE(Exists(inst.programFolder));
        if (programInside) {
            EXPECT_FALSE(Exists(outer));
        } else if (c.lines == SingleFileInsideSecond) {
            EXPECT_FALSE(Exists(inst.secondFolder));
        } else {
            // What no line names stays.
            EXPECT_TRUE(Exists(JoinPath(inst.secondFolder, "f0.txt")));
        }
        EXPECT_EQ(Exists(inst.singleFile), c.lines == SingleFileInsideSecond);
    }
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NestedLinesTest,
    testing::Values(NestedCase{"second_inside_program", false, SecondInsideProgram},
                    NestedCase{"second_inside_program_in_use", true, SecondInsideProgram},
                    NestedCase{"program_inside_second", false, ProgramInsideSecond},
                    NestedCase{"program_inside_second_in_use", true, ProgramInsideSecond},
                    NestedCase{"both_the_program_folder", false, BothTheProgramFolder},
                    NestedCase{"single_file_inside_second", false, SingleFileInsideSecond}),
    [](const testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

// A program folder whose name means something to cmd, and the sibling that
// the wrong reading of it would name instead.
struct CmdNameCase {
    const char* name;
    std::string programName;
    std::string sibling;
};

void PrintTo(const CmdNameCase& c, std::ostream* out) { *out << c.name; }

class CmdNameTest : public UninstallerTest, public testing::WithParamInterface<CmdNameCase> {};

TEST_P(CmdNameTest, FolderIsRemovedAsNamed) {
    const CmdNameCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("cmd_characters_") + c.name, c.programName);
    std::string sibling = JoinPath(inst.root, c.sibling);
    FillFolder(sibling, 2);
    WriteManifest(inst, ManifestFor(inst));
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}),
              (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_TRUE(Exists(JoinPath(sibling, "f0.txt")));
    EXPECT_TRUE(Exists(inst.neighbour));
    ExpectNoScriptsLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Uninstaller, CmdNameTest,
    testing::Values(
        // Unescaped, "%PATH%" would expand and "&" would end the command.
        CmdNameCase{"percent_ampersand", "100%PATH% & ^\xB7\xFB\xBA\xC5 (x)", "100"},  // 符号
        // With delayed expansion on (a user's or a machine's setting) "!旧!"
        // would read as an empty variable and "^^" as one caret: the script
        // would remove the sibling. Wine's cmd reads no such setting, so
        // there the case shows that both characters reach the script as they
        // are; what reaches the interpreter is seen below.
        CmdNameCase{"exclamation_caret", "!\xBE\xC9!\xD3\xA6\xD3\xC3 ^^1", "\xD3\xA6\xD3\xC3 ^1"}),  // !旧!应用 ^^1
    [](const testing::TestParamInfo<CmdNameCase>& info) { return std::string(info.param.name); });

TEST_F(UninstallerTest, ManifestLineCannotInjectACommand) {
    Installation inst = MakeInstallation("injection");
    std::string marker = JoinPath(inst.root, "pwned.txt");
    std::string injected = inst.secondFolder + "\" & echo pwned > \"" + marker + "\" & rem \"";
    WriteManifest(inst, inst.programFolder + "\r\n" + injected + "\r\n" + inst.singleFile +
                            "\r\nMyApp.exe\r\n");
    Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_FALSE(Exists(marker)) << "a command from the manifest ran";
    EXPECT_TRUE(Exists(inst.secondFolder)) << "only the named program folder may go";
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_TRUE(Exists(inst.neighbour));
}

TEST_F(UninstallerTest, DriveRootAndWindowsFolderAreLeftAlone) {
    Installation inst = MakeInstallation("drive_root");
    char windows[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    WriteManifest(inst, std::string("C:\\\r\n") + windows + "\r\n" + inst.singleFile + "\r\nMyApp.exe");
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(Exists(std::string(windows) + "\\system32"));
    EXPECT_TRUE(Exists(inst.programFolder));
    EXPECT_TRUE(Exists(kBinFolder));
    EXPECT_FALSE(Exists(inst.singleFile)) << "the single file is still deleted";
    ExpectNoScriptsLeft();
}

// Under an administrator's elevation the signed-in user's folders and every
// other profile are not the running user's own: they are guarded by where
// they lie. So is everything inside the Windows folder, and every folder the
// system knows by name, in every profile for the user's own ones. An
// application's own folder inside another user's AppData, or inside the
// user's folder of programs, still goes.
struct GuardedFolderCase {
    const char* name;
    std::string (*folder)();  // made with files in it for the case
    bool removable;
    // One of the prefix's own folders: emptied again afterwards, not taken
    // away.
    bool kept = false;
};

void PrintTo(const GuardedFolderCase& c, std::ostream* out) { *out << c.name; }

std::string WindowsFolder() {
    char windows[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    return windows;
}

std::string EnvironmentFolder(const char* name) {
    char folder[MAX_PATH + 1] = {};
    GetEnvironmentVariableA(name, folder, sizeof folder);
    return folder;
}

// Another user's profile beside the running user's.
std::string OtherProfile() {
    const std::string users = EnvironmentFolder("USERPROFILE");
    return users.substr(0, users.rfind('\\')) + "\\winapps-other";
}

// FOLDERID_UserProgramFiles, which holds every per-user application.
std::string UserPrograms() { return EnvironmentFolder("LOCALAPPDATA") + "\\Programs"; }

// Each folder on the way to `folder`, then a few files in it.
void FillFolderOnItsWay(const std::string& folder) {
    for (size_t pos = folder.find('\\', 3); pos != std::string::npos; pos = folder.find('\\', pos + 1)) {
        CreateDirectoryA(folder.substr(0, pos).c_str(), nullptr);
    }
    FillFolder(folder, 4);
}

class GuardedFolderTest : public CheckedUninstallerTest, public testing::WithParamInterface<GuardedFolderCase> {};

TEST_P(GuardedFolderTest, IsLeftAloneWhoeverItBelongsTo) {
    const GuardedFolderCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("guarded_") + c.name);
    const std::string folder = c.folder();
    ASSERT_EQ(folder.rfind("C:\\", 0), 0u) << folder;
    if (!c.kept) RemoveTree(folder);
    FillFolderOnItsWay(folder);
    WriteManifest(inst, inst.programFolder + "\r\n" + folder + "\r\n" + inst.singleFile + "\r\nMyApp.exe");
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    const bool left = Exists(JoinPath(folder, "f0.txt"));
    RemoveTree(folder);
    if (c.kept) CreateDirectoryA(folder.c_str(), nullptr);
    RemoveTree(OtherProfile());
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), c.removable ? kDoneBox : kFailedBox}));
    EXPECT_EQ(left, !c.removable);
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Uninstaller, GuardedFolderTest,
    testing::Values(
        GuardedFolderCase{"inside_the_windows_folder", [] { return WindowsFolder() + "\\winapps-installer"; }, false},
        GuardedFolderCase{"another_profile", [] { return OtherProfile(); }, false},
        GuardedFolderCase{"another_users_documents", [] { return OtherProfile() + "\\Documents"; }, false},
        GuardedFolderCase{"another_users_local_app_data", [] { return OtherProfile() + "\\AppData\\Local"; },
                          false},
        GuardedFolderCase{"an_application_in_another_users_app_data",
                          [] { return OtherProfile() + "\\AppData\\Local\\MyApp"; }, true},
        GuardedFolderCase{"the_users_programs", UserPrograms, false},
        GuardedFolderCase{"the_users_saved_games",
                          [] { return EnvironmentFolder("USERPROFILE") + "\\Saved Games"; }, false, true},
        GuardedFolderCase{"another_users_programs", [] { return OtherProfile() + "\\AppData\\Local\\Programs"; },
                          false},
        GuardedFolderCase{"another_users_links", [] { return OtherProfile() + "\\Links"; }, false},
        GuardedFolderCase{"an_application_in_the_users_programs", [] { return UserPrograms() + "\\MyApp"; }, true},
        // A per-user folder the system knows by name but Wine reports no
        // path for: the standard places name it.
        GuardedFolderCase{"the_users_common_programs", [] { return UserPrograms() + "\\Common"; }, false},
        GuardedFolderCase{"another_users_common_programs",
                          [] { return OtherProfile() + "\\AppData\\Local\\Programs\\Common"; }, false}),
    [](const testing::TestParamInfo<GuardedFolderCase>& info) { return std::string(info.param.name); });

// A user's folder that the system knows by name, moved out of the profile
// (Saved Games, which no list of this program names), is read where it lies
// now: neither it nor a folder that holds it goes, and its default place
// stays protected in every other profile. tests/wine/setup-prefix.sh puts
// it back on every run too.
constexpr char kUserShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr char kSavedGamesValue[] = "{4C5C32FF-BB9D-43B0-B5B4-2D72E54EAAA4}";  // FOLDERID_SavedGames
constexpr char kSavedGamesDefault[] = "%USERPROFILE%\\Saved Games";

bool MoveSavedGames(const std::string& path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserShellFolders, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
    bool set = RegSetValueExA(key, kSavedGamesValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                              static_cast<DWORD>(path.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

struct SavedGamesPutBack {
    ~SavedGamesPutBack() { MoveSavedGames(kSavedGamesDefault); }
};

TEST_F(CheckedUninstallerTest, AMovedUserFolderIsGuardedWhereItLiesAndWhereItBelongs) {
    const std::string moved = JoinPath(kTestsRoot, "moved-user-folders");
    const std::string savedGames = JoinPath(moved, "Saved Games");
    RemoveTree(moved);
    FillFolderOnItsWay(savedGames);
    SavedGamesPutBack putBack;
    ASSERT_TRUE(MoveSavedGames(savedGames));
    const std::string lines[] = {moved, OtherProfile() + "\\Saved Games"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        Installation inst = MakeInstallation("moved_user_folder");
        FillFolderOnItsWay(line);
        WriteManifest(inst, inst.programFolder + "\r\n" + line + "\r\n" + inst.singleFile + "\r\nMyApp.exe");
        std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
        EXPECT_TRUE(Exists(JoinPath(line, "f0.txt")));
        EXPECT_TRUE(Exists(JoinPath(savedGames, "f0.txt")));
        EXPECT_FALSE(Exists(inst.programFolder));
    }
    RemoveTree(OtherProfile());
    RemoveTree(moved);
}

// The same move to a folder whose name code page 936 cannot spell (한 게임,
// Korean), made and read back through the wide calls: the uninstaller still
// knows the folder, so a line naming the folder that holds it is refused
// and the save inside stays.
std::wstring WideOf(const std::string& ansi) {
    std::wstring wide(ansi.size() + 1, L'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(written > 0 ? static_cast<size_t>(written - 1) : 0);
    return wide;
}

bool MoveSavedGamesTo(const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserShellFolders, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
    const std::wstring value = WideOf(kSavedGamesValue);
    bool set = RegSetValueExW(key, value.c_str(), 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                              static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

TEST_F(CheckedUninstallerTest, AMovedUserFolderOutsideTheCodePageIsGuardedThroughWhatHoldsIt) {
    const std::string moved = JoinPath(kTestsRoot, "moved-user-folders");
    const std::string holder = JoinPath(moved, "\xB3\xD6\xD3\xD0");  // 持有
    RemoveTree(moved);
    FillFolderOnItsWay(holder);
    const std::wstring savedGames = WideOf(holder) + L"\\\xD55C \xAC8C\xC784";  // 한 게임
    const std::wstring save = savedGames + L"\\save.dat";
    ASSERT_TRUE(CreateDirectoryW(savedGames.c_str(), nullptr));
    {
        HANDLE file = CreateFileW(save.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    SavedGamesPutBack putBack;
    ASSERT_TRUE(MoveSavedGamesTo(savedGames));
    Installation inst = MakeInstallation("moved_outside_the_code_page");
    WriteManifest(inst, inst.programFolder + "\r\n" + holder + "\r\n" + inst.singleFile + "\r\nMyApp.exe");
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    const bool saveLeft = GetFileAttributesW(save.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool holderLeft = Exists(JoinPath(holder, "f0.txt"));
    // The narrow calls of RemoveTree cannot name these two.
    DeleteFileW(save.c_str());
    RemoveDirectoryW(savedGames.c_str());
    RemoveTree(moved);
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(saveLeft);
    EXPECT_TRUE(holderLeft);
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
}

// Without the known folder manager's registration the system's list of the
// folders it knows by name cannot be read: what the guard would protect is
// unknown, so both folder lines are refused before anything goes, and the
// single file stays with them. tests/wine/setup-prefix.sh writes the
// registration again on every run too.
constexpr char kKnownFolderManagerServer[] =
    "Software\\Classes\\CLSID\\{4DF0C730-DF9D-4AE3-9153-AA6B82E9795A}\\InprocServer32";

// The registration's server key, taken away for the scope and written back
// as it was.
class KnownFolderManagerTakenAway {
public:
    KnownFolderManagerTakenAway() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKnownFolderManagerServer, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
            return;
        }
        read_ = Read(key, nullptr, &server_) && Read(key, "ThreadingModel", &threading_);
        RegCloseKey(key);
        taken_ = read_ && RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKnownFolderManagerServer) == ERROR_SUCCESS;
    }
    ~KnownFolderManagerTakenAway() {
        if (!taken_) return;
        HKEY key;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKnownFolderManagerServer, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            return;
        }
        Write(key, nullptr, server_);
        Write(key, "ThreadingModel", threading_);
        RegCloseKey(key);
    }
    KnownFolderManagerTakenAway(const KnownFolderManagerTakenAway&) = delete;
    KnownFolderManagerTakenAway& operator=(const KnownFolderManagerTakenAway&) = delete;
    bool taken() const { return taken_; }

private:
    static bool Read(HKEY key, const char* name, std::string* value) {
        char text[MAX_PATH + 1] = {};
        DWORD size = sizeof text - 1;
        DWORD type = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return false;
        }
        *value = text;
        return true;
    }
    static void Write(HKEY key, const char* name, const std::string& value) {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }
    bool read_ = false;
    bool taken_ = false;
    std::string server_;
    std::string threading_;
};

TEST_F(CheckedUninstallerTest, AGuardThatCannotBeReadLeavesEverything) {
    Installation inst = MakeInstallation("guard_unread");
    WriteManifest(inst, ManifestFor(inst));
    std::vector<Box> boxes;
    {
        KnownFolderManagerTakenAway away;
        ASSERT_TRUE(away.taken());
        boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    }
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.programFolder, "f0.txt")));
    EXPECT_TRUE(Exists(JoinPath(inst.secondFolder, "f0.txt")));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    ExpectNoScriptsLeft();
}

// A second user, as an administrator's elevated run meets one: listed in
// the profile list with a profile outside the folder of profiles, its hive
// loaded with its own folders (Documents moved elsewhere, the desktop in
// its OneDrive, Downloads on its mapped drive) and its persistent drive
// mapping. The administrator's known folders name none of them. Written
// for the scope and taken away after. Wine lets the hive's keys be made
// under HKEY_USERS; Windows keeps only loaded hives there, so the keys are
// written in a staging key, saved as a hive file and loaded (which needs an
// administrator's backup and restore privileges).
constexpr char kSecondUserSid[] = "S-1-5-21-1111-2222-3333-1001";
constexpr char kProfileListKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr char kDownloadsValue[] = "{374DE290-123F-4565-9164-39C4925E467B}";  // FOLDERID_Downloads
constexpr char kSecondUserShare[] = "\\\\winapps-fs01\\home\\bob";
constexpr char kStagingKey[] = "Software\\winapps-tests-hive";

bool SetText(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY opened;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool set = RegSetValueExA(opened, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return set;
}

// A drive letter that no drive and no persistent mapping of this user has.
char FreeDriveLetter() {
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'W'; letter > 'D'; --letter) {
        HKEY mapped;
        const std::string key = std::string("Network\\") + letter;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &mapped) == ERROR_SUCCESS) {
            RegCloseKey(mapped);
            continue;
        }
        if ((drives & (1u << (letter - 'A'))) == 0) return letter;
    }
    return 0;
}

bool EnablePrivilege(const char* name) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool enabled = LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid) &&
                         AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                         GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return enabled;
}

class SecondUser {
public:
    explicit SecondUser(char driveLetter) {
        if (WriteHive(HKEY_USERS, std::string(kSecondUserSid) + "\\", driveLetter)) {
            made_ = true;
        } else {
            RegDeleteTreeA(HKEY_USERS, kSecondUserSid);
            if (!LoadHive(driveLetter)) return;
        }
        whyNot_ = "the profile list could not be written (it needs an administrator)";
        listed_ = SetText(HKEY_LOCAL_MACHINE, std::string(kProfileListKey) + "\\" + kSecondUserSid,
                          "ProfileImagePath", Profile());
        if (listed_) whyNot_.clear();
    }
    ~SecondUser() {
        if (listed_) RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kProfileListKey) + "\\" + kSecondUserSid).c_str());
        if (made_) RegDeleteTreeA(HKEY_USERS, kSecondUserSid);
        if (loaded_) RegUnLoadKeyA(HKEY_USERS, kSecondUserSid);
        RemoveHiveFiles();
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;
    const std::string& whyNot() const { return whyNot_; }

    // Outside the folder of profiles, where no rule of the profiles finds it.
    static std::string Profile() { return JoinPath(kTestsRoot, "elsewhere\\bob"); }
    static std::string MovedDocuments() { return JoinPath(kTestsRoot, "bob-moved\\Documents"); }

private:
    // The hive's keys below `root\prefix`.
    static bool WriteHive(HKEY root, const std::string& prefix, char letter) {
        const std::string folders = prefix + kUserShellFolders;
        return SetText(root, folders, "Personal", MovedDocuments()) &&
               SetText(root, folders, "Desktop", "%USERPROFILE%\\OneDrive\\Desktop") &&
               SetText(root, folders, kDownloadsValue, std::string(1, letter) + ":\\Downloads") &&
               SetText(root, prefix + "Network\\" + letter, "RemotePath", kSecondUserShare);
    }
    bool LoadHive(char letter) {
        whyNot_ = "loading a second user's hive needs an administrator (the backup and restore privileges)";
        if (!EnablePrivilege(SE_BACKUP_NAME) || !EnablePrivilege(SE_RESTORE_NAME)) return false;
        RemoveHiveFiles();
        RegDeleteTreeA(HKEY_CURRENT_USER, kStagingKey);
        bool saved = false;
        HKEY staging;
        if (WriteHive(HKEY_CURRENT_USER, std::string(kStagingKey) + "\\", letter) &&
            RegOpenKeyExA(HKEY_CURRENT_USER, kStagingKey, 0, KEY_READ, &staging) == ERROR_SUCCESS) {
            saved = RegSaveKeyExA(staging, HiveFile().c_str(), nullptr, REG_LATEST_FORMAT) == ERROR_SUCCESS;
            RegCloseKey(staging);
        }
        RegDeleteTreeA(HKEY_CURRENT_USER, kStagingKey);
        whyNot_ = "the second user's hive could not be saved and loaded";
        loaded_ = saved && RegLoadKeyA(HKEY_USERS, kSecondUserSid, HiveFile().c_str()) == ERROR_SUCCESS;
        if (loaded_) whyNot_.clear();
        return loaded_;
    }
    static std::string HiveFile() { return JoinPath(kTestsRoot, "second-user.hive"); }
    static void RemoveHiveFiles() {
        for (const char* suffix : {"", ".LOG1", ".LOG2", ".blf"}) DeleteFileA((HiveFile() + suffix).c_str());
    }
    bool made_ = false;
    bool loaded_ = false;
    bool listed_ = false;
    std::string whyNot_;
};

struct SecondUserCase {
    const char* name;
    std::string (*line)();
    bool removable;
    // The line names a share that no server answers for: nothing is made.
    bool onShare = false;
};

void PrintTo(const SecondUserCase& c, std::ostream* out) { *out << c.name; }

class SecondUserTest : public CheckedUninstallerTest, public testing::WithParamInterface<SecondUserCase> {};

TEST_P(SecondUserTest, FoldersOfEveryProfileAreGuarded) {
    const SecondUserCase& c = GetParam();
    const char letter = FreeDriveLetter();
    if (!letter) GTEST_SKIP() << "no drive letter is free for the second user's mapped drive";
    SecondUser user(letter);
    if (!user.whyNot().empty()) GTEST_SKIP() << user.whyNot();
    Installation inst = MakeInstallation(std::string("second_user_") + c.name);
    const std::string line = c.line();
    if (!c.onShare) {
        RemoveTree(SecondUser::Profile());
        RemoveTree(JoinPath(kTestsRoot, "bob-moved"));
        FillFolderOnItsWay(line);
        FillFolderOnItsWay(JoinPath(SecondUser::Profile(), "AppData\\Local\\Other"));
    }
    WriteManifest(inst, inst.programFolder + "\r\n" + line + "\r\n" + inst.singleFile + "\r\nMyApp.exe");
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    const bool left = c.onShare || Exists(JoinPath(line, "f0.txt"));
    const bool otherLeft = c.onShare || Exists(JoinPath(SecondUser::Profile(), "AppData\\Local\\Other\\f0.txt"));
    RemoveTree(JoinPath(kTestsRoot, "elsewhere"));
    RemoveTree(JoinPath(kTestsRoot, "bob-moved"));
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), c.removable ? kDoneBox : kFailedBox}));
    EXPECT_EQ(left, !c.removable);
    EXPECT_TRUE(otherLeft);
    if (!c.removable) {
        // Refused for what it is, not left as a path that cannot be examined.
        EXPECT_NE(check_.output.find("refused, a protected folder"), std::string::npos) << check_.output;
    }
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Uninstaller, SecondUserTest,
    testing::Values(
        SecondUserCase{"the_profile_outside_the_folder_of_profiles", [] { return SecondUser::Profile(); }, false},
        SecondUserCase{"its_documents_moved_elsewhere", [] { return SecondUser::MovedDocuments(); }, false},
        SecondUserCase{"the_folder_holding_its_moved_documents",
                       [] { return JoinPath(kTestsRoot, "bob-moved"); }, false},
        SecondUserCase{"its_desktop_in_its_onedrive",
                       [] { return JoinPath(SecondUser::Profile(), "OneDrive\\Desktop"); }, false},
        SecondUserCase{"its_business_onedrive",
                       [] { return JoinPath(SecondUser::Profile(), "OneDrive - Contoso"); }, false},
        SecondUserCase{"its_downloads_as_its_mapped_drive_spells_them",
                       [] { return std::string(kSecondUserShare) + "\\Downloads"; }, false, true},
        SecondUserCase{"an_application_in_its_profile",
                       [] { return JoinPath(SecondUser::Profile(), "AppData\\Local\\MyApp"); }, true}),
    [](const testing::TestParamInfo<SecondUserCase>& info) { return std::string(info.param.name); });

// The running user's own mapped drive, which an elevated run does not see
// (drive mappings belong to one logon session): a known folder on it is
// guarded as the share spells it, read from the user's persistent mapping,
// without the server being asked.
TEST_F(CheckedUninstallerTest, AKnownFolderOnAMappedDriveIsGuardedAsItsShareSpellsIt) {
    const char letter = FreeDriveLetter();
    if (!letter) GTEST_SKIP() << "no drive letter is free for a mapped drive";
    const std::string mapping = std::string("Network\\") + letter;
    struct MappingTakenAway {
        std::string key;
        ~MappingTakenAway() { RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str()); }
    } away{mapping};
    ASSERT_TRUE(SetText(HKEY_CURRENT_USER, mapping, "RemotePath", "\\\\winapps-fs01\\home\\me"));
    SavedGamesPutBack putBack;
    ASSERT_TRUE(MoveSavedGames(std::string(1, letter) + ":\\Saved Games"));
    Installation inst = MakeInstallation("mapped_drive_share");
    WriteManifest(inst, inst.programFolder + "\r\n\\\\winapps-fs01\\home\\me\\Saved Games\r\n" + inst.singleFile +
                            "\r\nMyApp.exe");
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_NE(check_.output.find("refused, a protected folder"), std::string::npos) << check_.output;
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
}

// Lines refused for their text, whose literal text names nothing: a
// relative line (looked up beside the copy in the temporary folder, it finds
// nothing) and one with a wildcard. What they were meant to name stays, and
// the run is not reported as done.
TEST_F(UninstallerTest, FolderLinesRefusedForTheirTextAreNotReportedAsRemoved) {
    Installation inst = MakeInstallation("refused_text");
    const std::string relative = inst.programFolder.substr(3);  // without "C:\"
    ASSERT_FALSE(Exists(TempFolder() + relative));
    WriteManifest(inst, relative + "\r\n" + inst.secondFolder + "*\r\n" + inst.singleFile + "\r\nMyApp.exe");
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(Exists(JoinPath(inst.programFolder, "f0.txt")));
    EXPECT_TRUE(Exists(JoinPath(inst.secondFolder, "f0.txt")));
    EXPECT_FALSE(Exists(inst.singleFile)) << "the single file is still deleted";
    ExpectNoScriptsLeft();
}

// Second-folder lines whose removal cannot be known to have happened: one
// whose full path, as the system reads it, still has a space at an element's
// end (before a backslash, which the system keeps), which the \\?\ form
// would read as another folder, and one on a drive or share that does not
// answer (an unplugged disk, an offline server). Either stays as it is, the
// rest goes, and the run is not reported as done.
struct UnconfirmedLineCase {
    const char* name;
    std::string (*line)(const Installation&);
};

void PrintTo(const UnconfirmedLineCase& c, std::ostream* out) { *out << c.name; }

class UnconfirmedLineTest : public CheckedUninstallerTest, public testing::WithParamInterface<UnconfirmedLineCase> {};

TEST_P(UnconfirmedLineTest, IsNotReportedAsRemoved) {
    Installation inst = MakeInstallation(std::string("unconfirmed_") + GetParam().name);
    const std::set<std::string> secondBefore = TreeBelow(inst.secondFolder);
    WriteManifest(inst, inst.programFolder + "\r\n" + GetParam().line(inst) + "\r\n" + inst.singleFile +
                            "\r\nMyApp.exe");
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_EQ(TreeBelow(inst.secondFolder), secondBefore);
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    ExpectNoScriptsLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Uninstaller, UnconfirmedLineTest,
    testing::Values(
        UnconfirmedLineCase{"space_before_a_backslash",
                            [](const Installation& i) { return i.secondFolder + " \\"; }},
        UnconfirmedLineCase{"on_a_drive_that_is_not_there",
                            [](const Installation&) { return std::string("Q:\\\xCA\xFD\xBE\xDD"); }},  // 数据
        UnconfirmedLineCase{"on_a_share_that_does_not_answer",
                            [](const Installation&) { return std::string("\\\\winapps-nosuch\\share\\data"); }}),
    [](const testing::TestParamInfo<UnconfirmedLineCase>& info) { return std::string(info.param.name); });

// Lines as an installer script may write them: through "." or "..", with a
// dot or a space at the end, ending in a backslash, with no drive or none at
// all. Each is judged, checked, removed and looked at as the one full path
// the system opens for it: what is held there stops everything before
// anything goes, what that path names goes, and a line 3 that names no file
// by a full path stays (never looked up beside the copy or on its drive)
// while the rest goes, and the run is not reported as done.
enum class Spelled { kProgramFolder, kSecondFolder, kSingleFile };
enum class HeldThere { kNothing, kSingleFile, kFileInSecondFolder };
enum class Goes { kEverything, kNothing, kAllButTheSingleFile, kAllButTheSecondLine };

struct SpellingCase {
    const char* name;
    Spelled spelled;
    std::string (*line)(const Installation&);
    HeldThere held;
    Goes goes;
};

void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.name; }

class LineSpellingTest : public CheckedUninstallerTest, public testing::WithParamInterface<SpellingCase> {
protected:
    void TearDown() override { DeleteFileA(Decoy().c_str()); }

    // What a relative line 3 would name beside the copy.
    static std::string Decoy() { return TempFolder() + "\xB5\xA5\xB8\xF6 \xCE\xC4\xBC\xFE.txt"; }  // 单个 文件.txt
};

// `entries` (relative to the installation's root) without `named` and all below it.
std::set<std::string> Without(std::set<std::string> entries, const std::string& named) {
    for (auto it = entries.begin(); it != entries.end();) {
        const bool below = it->compare(0, named.size() + 1, named + "\\") == 0;
        it = *it == named || below ? entries.erase(it) : std::next(it);
    }
    return entries;
}

TEST_P(LineSpellingTest, IsTheOnePathTheSystemOpens) {
    const SpellingCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("spelled_") + c.name);
    auto relative = [&](const std::string& path) { return path.substr(inst.root.size() + 1); };
    const std::string held =
        c.held == HeldThere::kSingleFile ? inst.singleFile
        : c.held == HeldThere::kFileInSecondFolder ? JoinPath(inst.secondFolder, "\xD7\xD3\xC4\xBF\xC2\xBC\\held.txt")
                                                   : std::string();  // 子目录
    if (c.held == HeldThere::kFileInSecondFolder) {
        ASSERT_TRUE(WriteBytes(held, "in use"));
    }
    ASSERT_TRUE(WriteBytes(Decoy(), "not the installation's"));
    std::string lines[3] = {inst.programFolder, inst.secondFolder, inst.singleFile};
    lines[static_cast<int>(c.spelled)] = c.line(inst);
    WriteManifest(inst, lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\nMyApp.exe\r\n");
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!held.empty()) {
        file = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    const std::set<std::string> before = TreeBelow(inst.root);
    const std::string windowsFile = "C:\\windows\\system32\\kernel32.dll";
    ASSERT_TRUE(Exists(windowsFile));

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);

    std::set<std::string> left = before;
    if (c.goes != Goes::kNothing) left = Without(left, relative(inst.programFolder));
    if (c.goes == Goes::kEverything || c.goes == Goes::kAllButTheSingleFile) {
        left = Without(left, relative(inst.secondFolder));
    }
    if (c.goes == Goes::kEverything || c.goes == Goes::kAllButTheSecondLine) {
        left = Without(left, relative(inst.singleFile));
    }
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), c.goes == Goes::kEverything ? kDoneBox : kFailedBox}));
    EXPECT_EQ(TreeBelow(inst.root), left) << "not what the lines name went";
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    EXPECT_TRUE(Exists(Decoy())) << "a relative line was looked up beside the copy";
    EXPECT_TRUE(Exists(windowsFile));
    if (!held.empty()) {
        // The check names the held entry by the path the system opens.
        EXPECT_NE(check_.output.find("stops the uninstall: [" + held + "]"), std::string::npos) << check_.output;
    }
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

INSTANTIATE_TEST_SUITE_P(
    Uninstaller, LineSpellingTest,
    testing::Values(
        // Held open: the check probes the file the deletion would meet.
        SpellingCase{"single_file_with_a_dot_held_open", Spelled::kSingleFile,
                     [](const Installation& i) { return i.singleFile + "."; }, HeldThere::kSingleFile, Goes::kNothing},
        SpellingCase{"single_file_with_a_space_held_open", Spelled::kSingleFile,
                     [](const Installation& i) { return i.singleFile + " "; }, HeldThere::kSingleFile, Goes::kNothing},
        SpellingCase{"second_folder_with_a_dot_and_a_file_inside_held", Spelled::kSecondFolder,
                     [](const Installation& i) { return i.secondFolder + "."; }, HeldThere::kFileInSecondFolder,
                     Goes::kNothing},
        SpellingCase{"second_folder_with_a_space_and_a_file_inside_held", Spelled::kSecondFolder,
                     [](const Installation& i) { return i.secondFolder + " "; }, HeldThere::kFileInSecondFolder,
                     Goes::kNothing},
        // Nothing held: the folder or file the system opens goes.
        SpellingCase{"second_folder_through_dot_dot", Spelled::kSecondFolder,
                     [](const Installation& i) { return i.programFolder + "\\..\\\xCA\xFD\xBE\xDD \xC4\xBF\xC2\xBC"; },
                     HeldThere::kNothing, Goes::kEverything},  // ..\数据 目录
        SpellingCase{"second_folder_through_dot", Spelled::kSecondFolder,
                     [](const Installation& i) { return i.root + "\\.\\\xCA\xFD\xBE\xDD \xC4\xBF\xC2\xBC"; },
                     HeldThere::kNothing, Goes::kEverything},  // .\数据 目录
        SpellingCase{"second_folder_with_a_dot", Spelled::kSecondFolder,
                     [](const Installation& i) { return i.secondFolder + "."; }, HeldThere::kNothing,
                     Goes::kEverything},
        SpellingCase{"second_folder_with_a_space", Spelled::kSecondFolder,
                     [](const Installation& i) { return i.secondFolder + " "; }, HeldThere::kNothing,
                     Goes::kEverything},
        SpellingCase{"program_folder_through_dot_dot", Spelled::kProgramFolder,
                     [](const Installation& i) {
                         return i.secondFolder + "\\..\\" + kProgramFolderName;
                     },
                     HeldThere::kNothing, Goes::kEverything},
        SpellingCase{"single_file_with_a_dot", Spelled::kSingleFile,
                     [](const Installation& i) { return i.singleFile + "."; }, HeldThere::kNothing, Goes::kEverything},
        // A line 3 that names no file by a full path stays, and the rest goes.
        SpellingCase{"single_file_ending_in_a_backslash", Spelled::kSingleFile,
                     [](const Installation& i) { return i.singleFile + "\\"; }, HeldThere::kNothing,
                     Goes::kAllButTheSingleFile},
        SpellingCase{"single_file_relative", Spelled::kSingleFile,
                     [](const Installation&) { return std::string("\xB5\xA5\xB8\xF6 \xCE\xC4\xBC\xFE.txt"); },
                     HeldThere::kNothing, Goes::kAllButTheSingleFile},
        SpellingCase{"single_file_without_a_drive", Spelled::kSingleFile,
                     [](const Installation& i) { return i.singleFile.substr(2); }, HeldThere::kNothing,
                     Goes::kAllButTheSingleFile},
        // The guard judges where the line leads.
        SpellingCase{"second_folder_leading_to_the_windows_folder", Spelled::kSecondFolder,
                     [](const Installation&) { return JoinPath(kTestsRoot, "..\\windows\\."); }, HeldThere::kNothing,
                     Goes::kAllButTheSecondLine}),
    [](const testing::TestParamInfo<SpellingCase>& info) { return std::string(info.param.name); });

// A single file on a drive or share that does not answer is not known to be
// gone; it is left as a folder line there is: the rest goes, and the run is
// not reported as done. (A file that is there and in use stops everything:
// EntryInUseTest.)
TEST_F(CheckedUninstallerTest, SingleFileOutOfReachStaysAndTheRestGoes) {
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"drive_not_there", "Q:\\\xB5\xA5\xB8\xF6.txt"},  // 单个
        {"share_not_answering", "\\\\winapps-nosuch\\share\\single.txt"},
    };
    for (const auto& c : cases) {
        Installation inst = MakeInstallation(std::string("single_file_") + c.name);
        WriteManifest(inst, inst.programFolder + "\r\n" + inst.secondFolder + "\r\n" + c.line + "\r\nMyApp.exe");
        EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}), (std::vector<Box>{AskBox("MyApp"), kFailedBox}))
            << c.name;
        EXPECT_FALSE(Exists(inst.programFolder)) << c.name;
        EXPECT_FALSE(Exists(inst.secondFolder)) << c.name;
        EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt"))) << c.name;
        ExpectNoScriptsLeft();
    }
}

// ---- Links ------------------------------------------------------------------
// tests/wine/host-links makes these links from the host side (CTest asks
// wine-run for them); Wine shows each as a folder with the reparse bit.
const std::string kLinks = JoinPath(kTestsRoot, "links");
// An ordinary folder that C:\winapps-tests\links\folder leads to.
const std::string kLinkTarget = JoinPath(kTestsRoot, "link-target");
// What the cases put into the user's Documents, and take out again.
const std::string kDocumentsCase = "winapps-link-case";

// The system's resolved form of `path` ("\\?\C:\..."), empty when it cannot
// be opened.
std::string FinalPath(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::string();
    char final[1024] = {};
    DWORD n = GetFinalPathNameByHandleA(handle, final, sizeof final, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    return n > 0 && n < sizeof final ? std::string(final, n) : std::string();
}

bool IsLink(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

struct LinkCase {
    const char* name;
    const char* secondFolder;  // line 2, below C:\winapps-tests
    bool targetIsDocuments;    // else C:\winapps-tests\link-target
    const char* oneDrive;      // the OneDrive variable, below C:\winapps-tests; nullptr: unset
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class LinkTest : public CheckedUninstallerTest, public testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        CheckedUninstallerTest::SetUp();
        char documents[MAX_PATH + 1] = {};
        // Never with CSIDL_FLAG_CREATE: Wine's shell makes a missing
        // Documents a link to the host's $HOME.
        ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                   SHGFP_TYPE_CURRENT, documents),
                  S_OK);
        documents_ = documents;
        // Made again, plain, if a removal that went wrong took it.
        CreateDirectoryA(documents_.c_str(), nullptr);
        ASSERT_TRUE(Exists(documents_) && !IsLink(documents_)) << documents_;
        RemoveDocumentsCase();
        std::string inner = JoinPath(documents_, kDocumentsCase);
        ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(inner + ".txt", "the user's"));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteBytes(JoinPath(inner, "f" + std::to_string(i) + ".txt"), "mine"));
        FillFolder(MakeFreshFolder("link-target"), 4);

        // In the test kit no host makes them: junctions, where the system
        // can make them with Windows calls.
        if (RunsFromKit()) {
            const std::string reason = MakeTestLinks();
            if (!reason.empty()) GTEST_SKIP() << reason;
        }
        ASSERT_TRUE(IsLink(JoinPath(kLinks, "documents")) && IsLink(JoinPath(kLinks, "folder")) &&
                    IsLink(JoinPath(kLinks, "profile")))
            << "the host-side links are missing: run this test through CTest";
        ASSERT_EQ(FinalPath(JoinPath(kLinks, "documents")), FinalPath(documents_));
        ASSERT_EQ(FinalPath(JoinPath(kLinks, "profile\\Documents")), FinalPath(documents_));
        ASSERT_EQ(FinalPath(JoinPath(kLinks, "folder")), FinalPath(kLinkTarget));
        ExpectOnlyThePrefixReachable();
    }

    // A removal that wrongly follows a link must still end inside drive C
    // of the prefix: both targets are plain folders there, holding no link.
    void ExpectOnlyThePrefixReachable() {
        for (const std::string& target : {documents_, kLinkTarget}) {
            ASSERT_EQ(FinalPath(target).rfind("\\\\?\\C:\\", 0), 0u) << target;
            ASSERT_FALSE(IsLink(target)) << target;
            for (const std::string& entry : TreeBelow(target)) {
                ASSERT_FALSE(IsLink(JoinPath(target, entry))) << JoinPath(target, entry);
            }
        }
    }
    void TearDown() override {
        RemoveDocumentsCase();
        if (RunsFromKit()) RemoveTestLinks();
    }

    void RemoveDocumentsCase() {
        std::string inner = JoinPath(documents_, kDocumentsCase);
        for (int i = 0; i < 3; ++i) DeleteFileA(JoinPath(inner, "f" + std::to_string(i) + ".txt").c_str());
        RemoveDirectoryA(inner.c_str());
        DeleteFileA((inner + ".txt").c_str());
    }

    std::string documents_;
};

// A folder named in the manifest that is a link, or that resolves to a
// protected folder, is left alone, link and target: the rest goes, and the
// last box says that something was left.
TEST_P(LinkTest, LinkAndTargetAreLeftAlone) {
    const LinkCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("link_") + c.name);
    std::string named = JoinPath(kTestsRoot, c.secondFolder);
    std::string target = c.targetIsDocuments ? documents_ : kLinkTarget;
    const std::set<std::string> before = TreeBelow(target);
    ASSERT_FALSE(before.empty());
    WriteManifest(inst, inst.programFolder + "\r\n" + named + "\r\n" + inst.singleFile + "\r\nMyApp.exe\r\n");
    StartOptions options;
    if (c.oneDrive) options.environment = EnvironmentWith({{"OneDrive", JoinPath(kTestsRoot, c.oneDrive)}});
    ExpectOnlyThePrefixReachable();
    if (HasFatalFailure()) return;

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk}, options);
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(Exists(named)) << named;
    EXPECT_EQ(TreeBelow(target), before) << "the target was touched";
    EXPECT_EQ(FinalPath(named), FinalPath(target)) << "the name no longer leads to the target";
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

INSTANTIATE_TEST_SUITE_P(
    Uninstaller, LinkTest,
    testing::Values(
        // The link itself: to the user's Documents, and to an ordinary folder.
        LinkCase{"to_documents", "links\\documents", true, nullptr},
        LinkCase{"to_an_ordinary_folder", "links\\folder", false, nullptr},
        // Named with a trailing backslash, a link shows its target's attributes.
        LinkCase{"to_an_ordinary_folder_with_a_backslash", "links\\folder\\", false, nullptr},
        // No link itself, but a link on the way: it resolves to Documents.
        LinkCase{"through_a_link_to_documents", "links\\profile\\Documents", true, nullptr},
        // The folder itself is ordinary, but a protected folder (OneDrive)
        // is a link to it.
        LinkCase{"target_of_a_protected_link", "link-target", false, "links\\folder"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A folder line through a link above its top is judged where it resolves,
// and removed from there: the script and the held walk start from the
// resolved path, so nothing re-pointed during the run can lead them
// elsewhere. The link and the rest of its target stay.
class LinkAboveTest : public LinkTest {};

TEST_F(LinkAboveTest, AFolderThroughALinkIsRemovedWhereItResolves) {
    Installation inst = MakeInstallation("link_above_the_folder");
    const std::string sub = "\xD7\xD3\xC4\xBF\xC2\xBC";  // 子目录, which FillFolder made in the target
    const std::string named = JoinPath(JoinPath(kLinks, "folder"), sub);
    const std::string real = JoinPath(kLinkTarget, sub);
    ASSERT_TRUE(Exists(JoinPath(named, "f1.txt")));
    const std::set<std::string> rest = Without(TreeBelow(kLinkTarget), sub);
    WriteManifest(inst, inst.programFolder + "\r\n" + named + "\r\n" + inst.singleFile + "\r\nMyApp.exe\r\n");

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    EXPECT_FALSE(Exists(real));
    EXPECT_EQ(TreeBelow(kLinkTarget), rest) << "more of the target went than the line names";
    EXPECT_TRUE(IsLink(JoinPath(kLinks, "folder")));
    EXPECT_EQ(FinalPath(JoinPath(kLinks, "folder")), FinalPath(kLinkTarget));
    EXPECT_NE(check_.output.find("removed with everything in it, as [" + real + "]"), std::string::npos)
        << check_.output;
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

TEST_F(UninstallerTest, HiddenScriptFromAnEarlierRunIsReplaced) {
    Installation inst = MakeInstallation("planted_script");
    std::string planted = TempFolder() + kSelfRemovalScriptName;
    SetFileAttributesA(planted.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(planted, "WScript.Echo \"planted\""));
    SetFileAttributesA(planted.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {}), (std::vector<Box>{kMissingBox}));
    ExpectCopyRemovedItself();  // the content is the fresh script's
}

// The shell hand-off, seen through the recording build of the uninstaller:
// the first stage lets the copy take the foreground right before starting it,
// and both stages have the shell carry out their verb synchronously, without
// error boxes of its own, inside a single-threaded apartment. (Wine hands
// nothing over asynchronously and has no foreground lock: the calls are what
// it can show.)
TEST_F(UninstallerTest, ShellHandOffIsSynchronousAndLetsTheCopyTakeTheForeground) {
    const std::string log = JoinPath(kTestsRoot, "shell-calls.log");
    DeleteFileA(log.c_str());
    Installation inst = MakeInstallation("shell_hand_off");
    ASSERT_FALSE(CopyProgram("uninstaller_recorded.exe", inst.programFolder, "uninstaller.exe").empty());
    WriteManifest(inst, ManifestFor(inst));
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kCancel}), (std::vector<Box>{AskBox("MyApp")}));
    ExpectNothingRemoved(inst);
    ExpectCopyRemovedItself();

    Bytes bytes;
    ASSERT_TRUE(ReadBytes(log, &bytes)) << "the recording build wrote nothing";
    std::vector<std::string> ids, calls;
    for (const std::string& line : SplitLines(bytes, "\r\n")) {
        size_t space = line.find(' ');
        ids.push_back(line.substr(0, space));
        calls.push_back(space == std::string::npos ? "" : line.substr(space + 1));
    }
    const std::string mask = "0x" + ToHexNumber(SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         // The zone stream the copy brought along goes (under
                         // Wine there are no streams: the call is what shows).
                         "DeleteFileA " + CopyPath() + ":Zone.Identifier",
                         "AllowSetForegroundWindow -1",
                         // Held from the copying to the start: nobody writes it.
                         "WriteOpen refused " + CopyPath(),
                         "ShellExecuteExA " + mask + " 1 " + CopyPath(),
                         // The script host opens its script sharing with no
                         // reader, and the copy cannot wait for it: the
                         // script is let go right before the start.
                         "WriteOpen granted " + TempFolder() + kSelfRemovalScriptName,
                         "ShellExecuteExA " + mask + " 1 " + TempFolder() + kSelfRemovalScriptName,
                     }));
    ASSERT_EQ(ids.size(), 6u);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(ids[0], ids[i]) << "line " << i << " comes from the first stage";
    EXPECT_NE(ids[3], ids[4]) << "the script is started by the copy";
    EXPECT_EQ(ids[4], ids[5]);
}

// Every script the uninstaller writes, seen through the recording build:
// both folder scripts and, with the script host turned off by policy, the
// batch self-removal are started through the system folder's cmd.exe, named
// as the program, with the interpreter's defaults on the command line, the
// quoted script path, no console and the hidden show.
TEST_F(UninstallerTest, EveryScriptRunsThroughTheSystemInterpreterUnderItsDefaults) {
    const std::string log = JoinPath(kTestsRoot, "shell-calls.log");
    DeleteFileA(log.c_str());
    Installation inst = MakeInstallation("interpreter_defaults");
    ASSERT_FALSE(CopyProgram("uninstaller_recorded.exe", inst.programFolder, "uninstaller.exe").empty());
    WriteManifest(inst, ManifestFor(inst));
    ASSERT_TRUE(TurnScriptHostOff(HKEY_CURRENT_USER, REG_DWORD));
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_TRUE(Exists(inst.neighbour));
    ExpectNoScriptsLeft();
    // The batch script goes on trying for 30 s; the copy has ended long before.
    EXPECT_TRUE(WaitUntil([] { return !Exists(CopyPath()); }, 40000)) << "the copy stayed";
    TurnScriptHostOnAgain();
    EXPECT_EQ(ShellOpenLog(), "") << "the script host was asked to run tem.vbs";

    Bytes bytes;
    ASSERT_TRUE(ReadBytes(log, &bytes)) << "the recording build wrote nothing";
    std::vector<std::string> started, writeOpens;
    for (const std::string& line : SplitLines(bytes, "\r\n")) {
        size_t call = line.find(" CreateProcessA ");
        if (call != std::string::npos) started.push_back(line.substr(call + 1));
        size_t probe = line.find(" WriteOpen ");
        if (probe != std::string::npos) writeOpens.push_back(line.substr(probe + 1));
    }
    char system[MAX_PATH + 1] = {};
    GetSystemDirectoryA(system, sizeof system);
    const std::string interpreter = std::string(system) + "\\cmd.exe";
    const std::string flags = "0x" + ToHexNumber(CREATE_NO_WINDOW) + " " + std::to_string(SW_HIDE);
    const std::string before = "CreateProcessA " + flags + " [" + interpreter + "] " + Quoted(interpreter) +
                               " /d /e:on /v:off /c \"\"" + TempFolder();
    ASSERT_EQ(started.size(), 3u) << bytes;
    // The two folder scripts: "<13 digits>_Speed.bat" in the temporary folder.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string& line = started[i];
        ASSERT_EQ(line.compare(0, before.size(), before), 0) << line;
        const std::string name = line.substr(before.size());
        EXPECT_EQ(name.size(), 13 + std::string("_Speed.bat\"\"").size()) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789"), 13u) << name;
        EXPECT_EQ(name.substr(13), "_Speed.bat\"\"") << name;
    }
    EXPECT_EQ(started[2], before + kSelfRemovalBatchName + "\"\"");
    // Each script, and the copy before them, is held from its writing to its
    // start: another program's opening for writing is refused.
    ASSERT_EQ(writeOpens.size(), 4u) << bytes;
    for (const std::string& line : writeOpens) EXPECT_EQ(line.rfind("WriteOpen refused ", 0), 0u) << line;
}

// uxtheme.dll is loaded on demand when a box is shown, so a copy planted in
// the temporary folder would be taken from beside the program there.
TEST_F(UninstallerTest, DllPlantedInTheTemporaryFolderIsNotLoaded) {
    const std::string marker = "C:\\winapps-tests\\planted-dll-loaded.txt";
    std::string plantedDll = TempFolder() + "uxtheme.dll";
    ASSERT_TRUE(CopyFileA(BinPath("planted_dll.dll").c_str(), plantedDll.c_str(), FALSE));
    // Wine prefers its own DLLs; the test's environment asks it to take a
    // native one where the search finds one, as Windows always does. Wine reads
    // that from the environment it was started with, so CTest sets it; the
    // kit's runner, a Windows script, cannot.
    if (WineMajorVersion() != 0) {
        char overrides[64] = {};
        GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof overrides);
        if (RunsFromKit() && std::string(overrides) != "uxtheme=n,b") {
            GTEST_SKIP() << "Wine takes its own uxtheme.dll unless started with WINEDLLOVERRIDES=uxtheme=n,b, "
                            "which the kit's runner cannot set";
        }
        ASSERT_STREQ(overrides, "uxtheme=n,b") << "run this test through CTest";
    }
    StartOptions options;

    // The control: the same uninstaller without the restriction loads it.
    DeleteFileA(marker.c_str());
    Installation control = MakeInstallation("planted_dll_control");
    std::string unrestricted = CopyProgram("uninstaller_unrestricted.exe", control.programFolder);
    Run(Quoted(unrestricted), {}, options);
    ASSERT_TRUE(Exists(marker)) << "the control did not load the planted DLL: the test shows nothing";

    DeleteFileA(marker.c_str());
    Installation inst = MakeInstallation("planted_dll");
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {}, options), (std::vector<Box>{kMissingBox}));
    EXPECT_FALSE(Exists(marker)) << "the relocated copy loaded the planted DLL";
    DeleteFileA(plantedDll.c_str());
}

}  // namespace
