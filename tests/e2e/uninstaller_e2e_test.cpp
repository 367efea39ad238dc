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
#include "uninstall_texts.h"

using namespace testsupport;

namespace {

constexpr std::uint32_t kWarnOk = 0x40030;
constexpr std::uint32_t kAskOkCancel = 0x40041;
constexpr std::uint32_t kInfoOk = 0x40040;
constexpr char kShellOpenLog[] = "C:\\winapps-tests\\shell-open.log";
constexpr DWORD kRunTimeoutMs = 40000;

std::string TempFolder() {
    char path[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof path, path);
    return std::string(path, n);
}

std::string CopyPath() { return TempFolder() + kRelocatedCopyName; }

struct Box {
    std::string title;
    std::string text;
    std::uint32_t style = 0;
};

// Buttons and icon. Wine does not mark a box asked for with MB_TOPMOST as a
// topmost window, so that bit cannot be seen here; the unit tests of the
// style completion cover it.
constexpr std::uint32_t kVisibleStyle = 0xFF;

bool operator==(const Box& a, const Box& b) {
    return a.title == b.title && a.text == b.text &&
           (a.style & kVisibleStyle) == (b.style & kVisibleStyle);
}

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "{title " << ToHex(box.title) << ", text " << ToHex(box.text) << ", style 0x"
               << std::hex << box.style << std::dec << "}";
}

const Box kMissingBox{kTitleError, kTextManifestMissing, kWarnOk};
const Box kDamagedBox{kTitleError, kTextManifestDamaged, kWarnOk};
const Box kFailedBox{kTitleNotice, kTextUninstallFailed, kWarnOk};
const Box kDoneBox{kTitleFriendly, kTextUninstallDone, kInfoOk};

Box AskBox(const std::string& name) {
    return Box{kTitleFriendly, std::string(kTextConfirmBefore) + name + kTextConfirmAfter,
               kAskOkCancel};
}

// An installation: the program folder (holding the uninstaller and the
// manifest), a second folder, a single file, and a neighbour that must stay.
struct Installation {
    std::string root;
    std::string programFolder;
    std::string secondFolder;
    std::string singleFile;
    std::string neighbour;
    std::string uninstaller;
};

void FillFolder(const std::string& folder, int files) {
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string deep = JoinPath(folder, "\xD7\xD3\xC4\xBF\xC2\xBC");  // 子目录
    CreateDirectoryA(deep.c_str(), nullptr);
    for (int i = 0; i < files; ++i) {
        WriteBytes(JoinPath(i % 2 ? deep : folder, "f" + std::to_string(i) + ".txt"), "data");
    }
}

// "C:\winapps-tests\卸载 测试 乗\<case>\..."; the program folder's name can be
// chosen to hold characters that mean something to cmd.
Installation MakeInstallation(const std::string& caseName,
                              const std::string& programName = "\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC",
                              int filesPerFolder = 20) {
    Installation inst;
    inst.root = MakeFreshFolder("\xD0\xB6\xD4\xD8 \xB2\xE2\xCA\xD4 \x81\x5C\\" + caseName);
    inst.programFolder = JoinPath(inst.root, programName);  // 程序 目录
    inst.secondFolder = JoinPath(inst.root, "\xCA\xFD\xBE\xDD \xC4\xBF\xC2\xBC");  // 数据 目录
    inst.singleFile = JoinPath(inst.root, "\xB5\xA5\xB8\xF6 \xCE\xC4\xBC\xFE.txt");  // 单个 文件.txt
    inst.neighbour = JoinPath(inst.root, "\xC1\xDA\xBE\xD3");  // 邻居
    FillFolder(inst.programFolder, filesPerFolder);
    FillFolder(inst.secondFolder, filesPerFolder);
    FillFolder(inst.neighbour, 4);
    WriteBytes(inst.singleFile, "single");
    WriteBytes(JoinPath(inst.programFolder, "MyApp.exe"), "MZ");
    inst.uninstaller = CopyProgram("uninstaller.exe", inst.programFolder);
    return inst;
}

std::string ManifestFor(const Installation& inst, const std::string& programFile = "MyApp.exe") {
    return inst.programFolder + "\r\n" + inst.secondFolder + "\r\n" + inst.singleFile + "\r\n" +
           programFile + "\r\n";
}

void WriteManifest(const Installation& inst, const std::string& bytes) {
    ASSERT_TRUE(WriteBytes(JoinPath(inst.programFolder, kManifestFileName), bytes));
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

bool NoCopyRunning() { return FindProcesses(kRelocatedCopyName).empty(); }

std::vector<std::string> FilesMatching(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::string ShellOpenLog() {
    Bytes log;
    ReadBytes(kShellOpenLog, &log);
    return log;
}

class UninstallerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WaitUntil(NoCopyRunning, 10000)) << "a copy from an earlier case still runs";
        WaitUntil([] { return FindProcesses("record_open.exe").empty(); }, 5000);
        DeleteFileA(kShellOpenLog);
        DeleteFileA((TempFolder() + "uxtheme.dll").c_str());
        for (const std::string& name : FilesMatching(TempFolder() + "*_Speed.bat")) {
            DeleteFileA((TempFolder() + name).c_str());
        }
    }

    // Starts `commandLine` and answers each box that any process shows with
    // the next action (OK once they run out), until the started process and
    // every relocated copy have ended.
    std::vector<Box> Run(const std::string& commandLine, const std::vector<BoxAction>& actions,
                         const StartOptions& options = StartOptions()) {
        std::vector<Box> boxes;
        Process process;
        if (!process.Start(commandLine, options)) {
            ADD_FAILURE() << "could not start " << commandLine;
            return boxes;
        }
        size_t next = 0;
        DWORD started = GetTickCount();
        while (GetTickCount() - started < kRunTimeoutMs) {
            std::vector<HWND> shown = FindMessageBoxes();
            if (!shown.empty()) {
                MessageBoxView view;
                if (ReadMessageBox(shown.front(), &view)) {
                    boxes.push_back(Box{view.title, view.text, view.style});
                    ActOnMessageBox(shown.front(), next < actions.size() ? actions[next++] : BoxAction::kOk);
                    WaitForWindowGone(shown.front(), 5000);
                }
                continue;
            }
            if (!process.Running() && NoCopyRunning()) break;
            Sleep(20);
        }
        EXPECT_TRUE(!process.Running() && NoCopyRunning()) << "the uninstaller did not end";
        // Every second stage ends by having the shell open its script; wait
        // for that so it cannot land in the next case.
        WaitUntil([] { return !ShellOpenLog().empty(); }, 5000);
        WaitUntil([] { return FindProcesses("record_open.exe").empty(); }, 5000);
        if (process.Running()) process.Kill();
        for (DWORD id : FindProcesses(kRelocatedCopyName)) KillProcess(id);
        return boxes;
    }

    // The copy ended through its self-removal script: a fresh hidden
    // "tem.vbs" next to it, with exactly five lines, opened through the shell.
    void ExpectSelfRemoval(const std::string& folder, const std::string& exeName) {
        std::string script = JoinPath(folder, kSelfRemovalScriptName);
        ASSERT_TRUE(WaitUntil([] { return !ShellOpenLog().empty(); }, 10000))
            << "nothing was opened through the shell";
        EXPECT_EQ(ShellOpenLog(), script + "\r\n");
        DWORD attributes = GetFileAttributesA(script.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
        Bytes content;
        ASSERT_TRUE(ReadBytes(script, &content));
        std::string d = folder + "\\";
        EXPECT_EQ(content,
                  "  Dim fso\r\n"
                  "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                  "  Wscript.Sleep(1000)\r\n"
                  "  fso.DeleteFile(\"" + d + exeName + "\")\r\n"
                  "  fso.DeleteFile(\"" + d + "tem.vbs\")");
    }

    void ExpectCopyRemovedItself() {
        std::string temp = TempFolder();
        temp.pop_back();
        ExpectSelfRemoval(temp, kRelocatedCopyName);
    }

    void ExpectNothingRemoved(const Installation& inst) {
        EXPECT_TRUE(Exists(inst.programFolder));
        EXPECT_TRUE(Exists(JoinPath(inst.programFolder, "MyApp.exe")));
        EXPECT_TRUE(Exists(inst.secondFolder));
        EXPECT_TRUE(Exists(inst.singleFile));
        EXPECT_TRUE(Exists(inst.neighbour));
    }

    void ExpectNoScriptsLeft() {
        EXPECT_TRUE(FilesMatching(TempFolder() + "*_Speed.bat").empty());
    }
};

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
