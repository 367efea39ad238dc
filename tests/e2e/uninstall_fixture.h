// What the uninstaller's end-to-end tests share: the installation fixture,
// the boxes they expect, and a fixture whose Run() starts the uninstaller and
// answers every message box of any process until every stage has ended.
// Texts are raw code page 936 bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "manifest_check.h"
#include "message_boxes.h"
#include "platform.h"
#include "uninstall_texts.h"

namespace uninstalltest {

using namespace testsupport;

constexpr std::uint32_t kWarnOk = 0x40030;
constexpr std::uint32_t kAskOkCancel = 0x40041;
constexpr std::uint32_t kInfoOk = 0x40040;
constexpr char kShellOpenLog[] = "C:\\winapps-tests\\shell-open.log";
// The .vbs handler's copy of the last script it was asked to open.
constexpr char kShellOpenedCopy[] = "C:\\winapps-tests\\shell-opened.vbs";

inline std::string TempFolder() {
    char path[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof path, path);
    return std::string(path, n);
}

inline std::string CopyPath() { return TempFolder() + kRelocatedCopyName; }

struct Box {
    std::string title;
    std::string text;
    std::uint32_t style = 0;
};

// Buttons and icon, and on Windows the topmost bit. Wine does not mark a box
// asked for with MB_TOPMOST as a topmost window, so that bit cannot be seen
// there; the unit tests of the style completion cover it.
constexpr std::uint32_t kVisibleStyle = 0xFF;

inline bool operator==(const Box& a, const Box& b) {
    const std::uint32_t visible = kVisibleStyle | (MB_TOPMOST & ComparableStyleBits());
    return a.title == b.title && a.text == b.text && (a.style & visible) == (b.style & visible);
}

inline std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "{title " << ToHex(box.title) << ", text " << ToHex(box.text) << ", style 0x"
               << std::hex << box.style << std::dec << "}";
}

const Box kMissingBox{kTitleError, kTextManifestMissing, kWarnOk};
const Box kDamagedBox{kTitleError, kTextManifestDamaged, kWarnOk};
const Box kFailedBox{kTitleNotice, kTextUninstallFailed, kWarnOk};
const Box kDoneBox{kTitleFriendly, kTextUninstallDone, kInfoOk};

inline Box AskBox(const std::string& name) {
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

inline void FillFolder(const std::string& folder, int files) {
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string deep = JoinPath(folder, "\xD7\xD3\xC4\xBF\xC2\xBC");  // 子目录
    CreateDirectoryA(deep.c_str(), nullptr);
    for (int i = 0; i < files; ++i) {
        WriteBytes(JoinPath(i % 2 ? deep : folder, "f" + std::to_string(i) + ".txt"), "data");
    }
}

constexpr char kProgramFolderName[] = "\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC";  // 程序 目录

// An installation inside an existing, empty folder `root`; the program
// folder's name can be chosen to hold characters that mean something to cmd.
inline Installation MakeInstallationIn(const std::string& root, const std::string& programName = kProgramFolderName,
                                       int filesPerFolder = 20) {
    Installation inst;
    inst.root = root;
    // Without its root every path below would be relative to the caller's
    // current directory: make nothing, and let the caller see the empty root.
    if (inst.root.empty()) return inst;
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

// The same in "C:\winapps-tests\卸载 测试 乗\<case>", made afresh.
inline Installation MakeInstallation(const std::string& caseName, const std::string& programName = kProgramFolderName,
                                     int filesPerFolder = 20) {
    return MakeInstallationIn(MakeFreshFolder("\xD0\xB6\xD4\xD8 \xB2\xE2\xCA\xD4 \x81\x5C\\" + caseName),
                              programName, filesPerFolder);
}

inline std::string ManifestFor(const Installation& inst, const std::string& programFile = "MyApp.exe") {
    return inst.programFolder + "\r\n" + inst.secondFolder + "\r\n" + inst.singleFile + "\r\n" +
           programFile + "\r\n";
}

inline void WriteManifest(const Installation& inst, const std::string& bytes) {
    ASSERT_TRUE(WriteBytes(JoinPath(inst.programFolder, kManifestFileName), bytes));
}

inline std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// `text` (code page 936) for the wide calls.
inline std::wstring Widened(const std::string& text) {
    wchar_t wide[1024];
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 1024);
    return n > 0 ? std::wstring(wide) : std::wstring();
}

inline bool NoCopyRunning() { return FindProcesses(kRelocatedCopyName).empty(); }

inline std::vector<std::string> FilesMatching(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// What the self-removal leaves in its folder: nothing where the script host
// runs the script through, otherwise the program and its script.
inline std::set<std::string> LeftBySelfRemoval(const std::string& exeName) {
    if (ScriptHostRunsScripts()) return {};
    return {exeName, kSelfRemovalScriptName};
}

// The file the process `processId` runs from; empty when it cannot be told.
inline std::string ImageOf(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return std::string();
    char path[MAX_PATH + 1] = {};
    DWORD size = sizeof path;
    bool ok = QueryFullProcessImageNameA(process, 0, path, &size) != FALSE;
    CloseHandle(process);
    return ok ? std::string(path, size) : std::string();
}

inline bool NoScriptHostRunning() { return FindProcesses(kScriptHost).empty(); }

// Every entry below `folder`, as paths relative to it: what a run that
// removes nothing leaves exactly as it was. A link is listed as itself and
// never entered.
inline std::set<std::string> TreeBelow(const std::string& folder, const std::string& prefix = "") {
    std::set<std::string> entries;
    for (const std::string& name : FilesMatching(JoinPath(folder, "*"))) {
        if (name == "." || name == "..") continue;
        entries.insert(prefix + name);
        std::string path = JoinPath(folder, name);
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            std::set<std::string> below = TreeBelow(path, prefix + name + "\\");
            entries.insert(below.begin(), below.end());
        }
    }
    return entries;
}

inline std::string ShellOpenLog() {
    Bytes log;
    ReadBytes(kShellOpenLog, &log);
    return log;
}

// One default value under HKEY_CLASSES_ROOT can be taken away for a case
// and put back afterwards. What to put back is kept in a file until it is,
// so that a case ended half way (killed by a time limit) is mended by the
// next case's SetUp; tests/wine/setup-prefix.sh also writes the values the
// cases take again on every run.
constexpr char kSavedClassesValue[] = "C:\\winapps-tests\\classes-value.saved";

inline void RestoreClassesDefaultValue() {
    Bytes saved;
    if (!ReadBytes(kSavedClassesValue, &saved)) return;
    size_t newline = saved.find('\n');
    if (newline != std::string::npos) {
        std::string value = saved.substr(newline + 1);
        RegSetValueA(HKEY_CLASSES_ROOT, saved.substr(0, newline).c_str(), REG_SZ, value.c_str(),
                     static_cast<DWORD>(value.size()));
    }
    DeleteFileA(kSavedClassesValue);
}

// Keeps the default value of `subkey` until it is put back; the key, open
// for setting, or nullptr when it could not be read or kept.
inline HKEY KeepClassesDefaultValue(const std::string& subkey) {
    RestoreClassesDefaultValue();
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS) {
        return nullptr;
    }
    char value[512] = {};
    DWORD size = sizeof value - 1, type = 0;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ && WriteBytes(kSavedClassesValue, subkey + "\n" + value)) {
        return key;
    }
    RegCloseKey(key);
    return nullptr;
}

inline bool RemoveClassesDefaultValue(const std::string& subkey) {
    HKEY key = KeepClassesDefaultValue(subkey);
    if (!key) return false;
    bool removed = RegDeleteValueA(key, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return removed;
}

inline bool ReplaceClassesDefaultValue(const std::string& subkey, const std::string& value) {
    HKEY key = KeepClassesDefaultValue(subkey);
    if (!key) return false;
    bool replaced = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return replaced;
}

// The script host's policy: the value "Enabled" of its settings key, set to
// 0 for a case (as a number or as the text "0", both of which Windows
// honours) and taken away again; the next case's SetUp and
// tests/wine/setup-prefix.sh take it away too, after a case ended half way.
constexpr char kScriptHostSettingsKey[] = "Software\\Microsoft\\Windows Script Host\\Settings";

// `view` picks the registry view of the machine's settings on a 64-bit
// Windows (KEY_WOW64_64KEY, KEY_WOW64_32KEY); 0 is this process's own.
inline bool TurnScriptHostOffIn(HKEY root, REGSAM view, DWORD type) {
    HKEY key;
    if (RegCreateKeyExA(root, kScriptHostSettingsKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    const BYTE number[4] = {0, 0, 0, 0};
    const char text[] = "0";
    bool set = type == REG_DWORD
                   ? RegSetValueExA(key, "Enabled", 0, REG_DWORD, number, sizeof number) == ERROR_SUCCESS
                   : RegSetValueExA(key, "Enabled", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text) ==
                         ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

inline bool TurnScriptHostOff(HKEY root, DWORD type) { return TurnScriptHostOffIn(root, 0, type); }

// In both views of the machine's settings: a 32-bit Windows ignores the
// view's flag.
inline void TurnScriptHostOnAgain() {
    const struct {
        HKEY root;
        REGSAM view;
    } places[] = {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}, {HKEY_CURRENT_USER, 0}};
    for (const auto& place : places) {
        HKEY key;
        if (RegOpenKeyExA(place.root, kScriptHostSettingsKey, 0, KEY_SET_VALUE | place.view, &key) != ERROR_SUCCESS) {
            continue;
        }
        RegDeleteValueA(key, "Enabled");
        RegCloseKey(key);
    }
}

// The installation folder that a command line of the uninstaller works on:
// the second stage's one argument, or the folder of the first stage's
// program (the command lines here start with the program, quoted).
inline std::string InstallationOf(const std::string& commandLine) {
    if (commandLine.empty() || commandLine[0] != '"') return std::string();
    const size_t programEnd = commandLine.find('"', 1);
    if (programEnd == std::string::npos) return std::string();
    std::string rest = commandLine.substr(programEnd + 1);
    rest.erase(0, rest.find_first_not_of(' '));
    if (rest.empty()) {
        const std::string program = commandLine.substr(1, programEnd - 1);
        return program.substr(0, program.rfind('\\'));
    }
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') return rest.substr(1, rest.size() - 2);
    return rest;
}

// What uninstall-check.exe said of an installation.
struct CheckRun {
    bool ended = false;
    DWORD exitCode = 0;
    Bytes output;
};

// The check for packagers, run as a packager would, in the environment the
// uninstaller is given.
inline CheckRun RunUninstallCheck(const std::string& installFolder, const StartOptions& options) {
    StartOptions captured = options;
    captured.captureOutput = true;
    RunResult result = RunAndWait(Quoted(BinPath("uninstall-check.exe")) + " " + Quoted(installFolder), kHungMs,
                                  captured);
    return CheckRun{result.ended, result.exitCode, result.output};
}

// The exit code the check must have given for the boxes a run showed; -1
// where the run ended without a closing box (cancelled), which leaves
// nothing to compare.
inline int CheckCodeForBoxes(const std::vector<Box>& boxes) {
    if (boxes.empty()) return -1;
    const Box& last = boxes.back();
    if (last == kDoneBox) return kExitSuccess;
    if (last == kFailedBox) return kExitFailure;
    if (last == kDamagedBox || last == kMissingBox) return kExitManifestUnread;
    return -1;
}

class UninstallerTest : public testing::Test {
protected:
    void SetUp() override {
        RestoreClassesDefaultValue();
        TurnScriptHostOnAgain();
        ASSERT_TRUE(WaitUntil(NoCopyRunning, kHungMs)) << "a copy from an earlier case still runs";
        WaitUntil([] { return FindProcesses("record_open.exe").empty(); }, kHungMs);
        DeleteFileA(kShellOpenLog);
        SetFileAttributesA(kShellOpenedCopy, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(kShellOpenedCopy);
        DeleteFileA((TempFolder() + "uxtheme.dll").c_str());
        for (const std::string& name : FilesMatching(TempFolder() + "*_Speed.bat")) {
            DeleteFileA((TempFolder() + name).c_str());
        }
    }

    // Starts `commandLine` and answers each box that it or a relocated copy
    // shows with the next action (OK once they run out), until the started
    // process and every relocated copy have ended. No other program's
    // dialog is touched.
    std::vector<Box> Run(const std::string& commandLine, const std::vector<BoxAction>& actions,
                         const StartOptions& options = StartOptions()) {
        std::vector<Box> boxes;
        lastBoxShownFrom_.clear();
        if (checkBeforeRun_) check_ = RunUninstallCheck(InstallationOf(commandLine), options);
        Process process;
        if (!process.Start(commandLine, options)) {
            ADD_FAILURE() << "could not start " << commandLine;
            return boxes;
        }
        size_t next = 0;
        DWORD started = GetTickCount();
        while (GetTickCount() - started < kHungMs) {
            std::vector<HWND> shown = FindMessageBoxes(BoxOwners{{process.id()}, {kRelocatedCopyName}});
            if (!shown.empty()) {
                MessageBoxView view;
                if (ReadMessageBox(shown.front(), &view)) {
                    boxes.push_back(Box{view.title, view.text, view.style});
                    std::string image = ImageOf(view.processId);
                    lastBoxShownFrom_ = Exists(image) ? image : std::string();
                    if (beforeAnswer_) beforeAnswer_(boxes.back());
                    ActOnMessageBox(shown.front(), next < actions.size() ? actions[next++] : BoxAction::kOk);
                    WaitForWindowGone(shown.front(), kHungMs);
                }
                continue;
            }
            if (!process.Running() && NoCopyRunning()) break;
            Sleep(20);
        }
        EXPECT_TRUE(!process.Running() && NoCopyRunning()) << "the uninstaller did not end";
        // A second stage ends right after the shell has started the handler
        // of its script; once that has written its line, nothing of this
        // run can land in the next case.
        WaitUntil([] { return FindProcesses("record_open.exe").empty(); }, kHungMs);
        // Where the handler handed the script on, its removals are part of
        // the run.
        EXPECT_TRUE(WaitUntil(NoScriptHostRunning, kHungMs)) << "the script host did not end";
        if (process.Running()) process.Kill();
        for (DWORD id : FindProcesses(kRelocatedCopyName)) KillProcess(id);
        for (DWORD id : FindProcesses(kScriptHost)) KillProcess(id);
        if (checkBeforeRun_) ExpectCheckAgrees(boxes);
        return boxes;
    }

    // The check said before the run what the run's closing box says.
    void ExpectCheckAgrees(const std::vector<Box>& boxes) {
        ASSERT_TRUE(check_.ended) << "the uninstall check did not end";
        const int expected = expectedCheckCode_ >= 0 ? expectedCheckCode_ : CheckCodeForBoxes(boxes);
        if (expected < 0) return;
        EXPECT_EQ(static_cast<int>(check_.exitCode), expected)
            << "the uninstall check disagrees with the closing box " << boxes.back() << ":\n"
            << check_.output;
    }

    // The program ended through its self-removal script: a fresh hidden
    // "tem.vbs" next to it, with exactly five lines, opened through the shell
    // after the program showed its last box from that folder. Where the
    // script host runs it through, the program and the script then go.
    void ExpectSelfRemoval(const std::string& folder, const std::string& exeName) {
        std::string script = JoinPath(folder, kSelfRemovalScriptName);
        std::string exe = JoinPath(folder, exeName);
        ASSERT_TRUE(WaitUntil([] { return !ShellOpenLog().empty(); }, kHungMs))
            << "nothing was opened through the shell";
        EXPECT_EQ(ShellOpenLog(), script + "\r\n");
        // As the handler found it: a script that ran has removed itself.
        DWORD attributes = GetFileAttributesA(kShellOpenedCopy);
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
        Bytes content;
        ASSERT_TRUE(ReadBytes(kShellOpenedCopy, &content));
        std::string d = folder + "\\";
        EXPECT_EQ(content,
                  "  Dim fso\r\n"
                  "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                  "  Wscript.Sleep(1000)\r\n"
                  "  fso.DeleteFile(\"" + d + exeName + "\")\r\n"
                  "  fso.DeleteFile(\"" + d + "tem.vbs\")");
        EXPECT_EQ(_stricmp(lastBoxShownFrom_.c_str(), exe.c_str()), 0)
            << "the last box came from " << ToHex(lastBoxShownFrom_) << ", not from " << ToHex(exe);
        if (ScriptHostRunsScripts()) {
            EXPECT_TRUE(WaitUntil([&] { return !Exists(exe) && !Exists(script); }, kHungMs))
                << "the self-removal left " << (Exists(exe) ? exeName : std::string("tem.vbs"));
        } else {
            EXPECT_TRUE(Exists(script));
        }
        EXPECT_FALSE(Exists(d + kSelfRemovalBatchName)) << "the batch script was written as well";
    }

    // A run that is not the relocated copy ends after its boxes: no script
    // beside `program`, nothing opened through the shell, and `program`
    // itself still there.
    void ExpectNoSelfRemoval(const std::string& program) {
        std::string folder = program.substr(0, program.rfind('\\'));
        EXPECT_FALSE(Exists(JoinPath(folder, kSelfRemovalScriptName))) << "a script beside " << program;
        EXPECT_EQ(ShellOpenLog(), "") << "something was opened through the shell";
        EXPECT_TRUE(Exists(program)) << "the program deleted itself";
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

    // Everything the manifest names went, and the neighbour stayed.
    void ExpectInstallationRemoved(const Installation& inst) {
        EXPECT_FALSE(Exists(inst.programFolder));
        EXPECT_FALSE(Exists(inst.secondFolder));
        EXPECT_FALSE(Exists(inst.singleFile));
        EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    }

    void ExpectNoScriptsLeft() {
        EXPECT_TRUE(FilesMatching(TempFolder() + "*_Speed.bat").empty());
    }

    // Called by Run() with each box it has read, before answering it: a test
    // can change the world while the uninstaller waits for the user.
    std::function<void(const Box&)> beforeAnswer_;
    // Run() first runs the uninstall check on the installation, in the same
    // environment, and expects its exit code to say what the closing box
    // says: 0 for success, 1 for failure, 2 for a missing or damaged
    // manifest. A case that changes the world after the check (while a box
    // waits) turns it off.
    bool checkBeforeRun_ = false;
    // The check's exit code where it knows more than the box tells (a run
    // that reports success over lines that name nothing); -1: the box's.
    int expectedCheckCode_ = -1;
    CheckRun check_;
    // The file the process that showed the last box runs from, if it was
    // still there then.
    std::string lastBoxShownFrom_;
};

// The same, with the uninstall check run before each run and its exit code
// compared with the closing box: the rows of the fault table, and the cases
// of one wrong thing each.
class CheckedUninstallerTest : public UninstallerTest {
protected:
    void SetUp() override {
        UninstallerTest::SetUp();
        checkBeforeRun_ = true;
    }
};

}  // namespace uninstalltest
