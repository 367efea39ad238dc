// End-to-end tests of the uninstaller under Wine: a real installation in a
// folder with spaces and Chinese characters, the real two stages, and every
// message box read and answered as a user would.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "message_boxes.h"
#include "uninstall_fixture.h"
#include "uninstall_texts.h"

using namespace testsupport;
using namespace uninstalltest;

namespace {

TEST_F(UninstallerTest, ConfirmedRemovesWhatTheManifestNamesInOrder) {
    Installation inst = MakeInstallation("confirm", "\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC", 300);
    WriteManifest(inst, ManifestFor(inst));

    // Watches which folder disappears first while the removals run.
    std::atomic<bool> watching{true};
    std::atomic<long> secondGoneAt{-1}, programGoneAt{-1};
    std::thread watcher([&] {
        for (long tick = 0; watching; ++tick) {
            if (secondGoneAt < 0 && !Exists(inst.secondFolder)) secondGoneAt = tick;
            if (programGoneAt < 0 && !Exists(inst.programFolder)) programGoneAt = tick;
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
    EXPECT_GE(secondGoneAt, 0);
    EXPECT_LT(secondGoneAt, programGoneAt) << "the program folder went before the second folder";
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

class BadManifestTest : public UninstallerTest,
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
    // Run in place: no copy is made, so the self-removal script lies beside it.
    EXPECT_EQ(Run(Quoted(inst.uninstaller) + " \"\"", {}), (std::vector<Box>{kMissingBox}));
    ExpectNothingRemoved(inst);
    ExpectSelfRemoval(inst.programFolder, "uninstaller.exe");
}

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
    HWND ask = WaitForMessageBox(15000);
    ASSERT_NE(ask, nullptr);

    Process second;
    ASSERT_TRUE(second.Start(Quoted(inst.uninstaller)));
    HWND failed = WaitForMessageBox(15000, second.id());
    ASSERT_NE(failed, nullptr);
    MessageBoxView view;
    ASSERT_TRUE(ReadMessageBox(failed, &view));
    EXPECT_EQ((Box{view.title, view.text, view.style}), kFailedBox);
    ActOnMessageBox(failed, BoxAction::kOk);
    EXPECT_TRUE(second.Wait(10000));

    ActOnMessageBox(ask, BoxAction::kCancel);
    EXPECT_TRUE(WaitUntil(NoCopyRunning, 15000));
    ExpectNothingRemoved(inst);
}

// Something outside the uninstaller holds an entry of a folder it would
// remove. The interpreter would delete the rest around it, the manifest and
// the installed uninstaller too; instead nothing goes, the user is told, and
// once the entry is free the installation uninstalls as usual.
enum class Hold { kNoSharing, kAllButDelete, kEverything, kCurrentDirectory };

struct InUseCase {
    const char* name;
    Hold hold;
    bool inSecondFolder;  // else in the program folder
};

void PrintTo(const InUseCase& c, std::ostream* out) { *out << c.name; }

class EntryInUseTest : public UninstallerTest, public testing::WithParamInterface<InUseCase> {};

TEST_P(EntryInUseTest, StopsTheRemovalBeforeAnythingGoes) {
    const InUseCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("in_use_") + c.name);
    WriteManifest(inst, ManifestFor(inst));
    // 子目录, which FillFolder makes in every folder.
    std::string sub = JoinPath(c.inSecondFolder ? inst.secondFolder : inst.programFolder,
                               "\xD7\xD3\xC4\xBF\xC2\xBC");
    std::string held = JoinPath(sub, "held.txt");
    ASSERT_TRUE(WriteBytes(held, "in use"));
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
            options.currentDirectory = sub;
            ASSERT_TRUE(holder.Start(Quoted(BinPath("sleeper.exe")) + " 60000", options));
            break;
        }
    }
    std::set<std::string> before = TreeBelow(inst.root);

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    holder.Kill();
    holder.Wait(10000);

    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_EQ(TreeBelow(inst.root), before) << "something was removed";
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
    testing::Values(InUseCase{"held_with_no_sharing", Hold::kNoSharing, false},
                    InUseCase{"held_sharing_all_but_delete", Hold::kAllButDelete, true},
                    InUseCase{"held_sharing_everything", Hold::kEverything, false},
                    InUseCase{"current_directory_of_a_process", Hold::kCurrentDirectory, true}),
    [](const testing::TestParamInfo<InUseCase>& info) { return std::string(info.param.name); });

TEST_F(UninstallerTest, FolderNamesThatMeanSomethingToCmdAreRemovedAsNamed) {
    // Unescaped, "%PATH%" would expand and "&" would end the command.
    std::string odd = "100%PATH% & ^\xB7\xFB\xBA\xC5 (x)";  // 符号
    Installation inst = MakeInstallation("cmd_characters", odd);
    std::string sibling = JoinPath(inst.root, "100");
    FillFolder(sibling, 2);
    WriteManifest(inst, ManifestFor(inst));
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}),
              (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_TRUE(Exists(JoinPath(sibling, "f0.txt")));
    EXPECT_TRUE(Exists(inst.neighbour));
}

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

TEST_F(UninstallerTest, HiddenScriptFromAnEarlierRunIsReplaced) {
    Installation inst = MakeInstallation("planted_script");
    std::string planted = TempFolder() + kSelfRemovalScriptName;
    SetFileAttributesA(planted.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(planted, "WScript.Echo \"planted\""));
    SetFileAttributesA(planted.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {}), (std::vector<Box>{kMissingBox}));
    ExpectCopyRemovedItself();  // the content is the fresh script's
}

// uxtheme.dll is loaded on demand when a box is shown, so a copy planted in
// the temporary folder would be taken from beside the program there.
TEST_F(UninstallerTest, DllPlantedInTheTemporaryFolderIsNotLoaded) {
    const std::string marker = "C:\\winapps-tests\\planted-dll-loaded.txt";
    std::string plantedDll = TempFolder() + "uxtheme.dll";
    ASSERT_TRUE(CopyFileA(BinPath("planted_dll.dll").c_str(), plantedDll.c_str(), FALSE));
    // Wine prefers its own DLLs; the test's environment asks it to take a
    // native one where the search finds one, as Windows always does. Wine reads
    // that from the environment it was started with, so CTest sets it.
    char overrides[64] = {};
    GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof overrides);
    ASSERT_STREQ(overrides, "uxtheme=n,b") << "run this test through CTest";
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
