// End-to-end tests of the uninstaller under Wine: a real installation in a
// folder with spaces and Chinese characters, the real two stages, and every
// message box read and answered as a user would.
#include <windows.h>

#include <atomic>
#include <cstdint>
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
    HWND ask = WaitForMessageBox(kHungMs);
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

TEST_F(UninstallerTest, RemovalThatFailsIsReportedAsFailure) {
    Installation inst = MakeInstallation("held_open");
    WriteManifest(inst, ManifestFor(inst));
    std::string held = JoinPath(inst.programFolder, "held.txt");
    ASSERT_TRUE(WriteBytes(held, "in use"));
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    CloseHandle(file);
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(Exists(held));
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_TRUE(Exists(inst.neighbour));
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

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
