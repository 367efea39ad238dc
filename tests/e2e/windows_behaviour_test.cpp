// What only a real Windows shows, end to end: each case asserts what Windows
// must do. Where Wine cannot show it, or the machine lacks what the case
// needs (an administrator, the right to make symbolic links, a FAT volume, a
// service), the case is skipped with the reason; where Wine can show part of
// it, the case asserts what Wine shows. Every set-up is made with Windows
// calls here, none from the host.
#include <windows.h>
#include <exdisp.h>
#include <sddl.h>
#include <servprov.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <winsvc.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "kit.h"
#include "message_boxes.h"
#include "platform.h"
#include "process/com_ref.h"
#include "uninstall_fixture.h"
#include "uninstall_texts.h"

using namespace testsupport;
using namespace uninstalltest;

namespace {

// 子目录, the subfolder that FillFolder makes in every folder.
const std::string kSubfolder = "\xD7\xD3\xC4\xBF\xC2\xBC";

std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& name : FilesMatching(JoinPath(folder, "*"))) {
        if (name != "." && name != "..") names.insert(name);
    }
    return names;
}

StartOptions WithTemp(const std::string& folder) {
    StartOptions options;
    options.environment = EnvironmentWithTemp(folder);
    return options;
}

std::string SystemFolder() {
    char folder[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryA(folder, sizeof folder);
    return n > 0 && n < sizeof folder ? std::string(folder, n) : std::string();
}

std::string WindowsFolder() {
    char folder[MAX_PATH + 1] = {};
    UINT n = GetWindowsDirectoryA(folder, sizeof folder);
    return n > 0 && n < sizeof folder ? std::string(folder, n) : std::string();
}

// A 32-bit process on a 64-bit Windows.
bool RunsOnWow64() {
    BOOL wow = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

// The folder of the system's own 64-bit programs where this 32-bit process
// is shown another one: some (diskpart) exist only there.
std::string NativeSystemFolder() {
    return RunsOnWow64() ? WindowsFolder() + "\\Sysnative" : SystemFolder();
}

std::string ShellFolder(int csidl) {
    char path[MAX_PATH + 1] = {};
    // Never with CSIDL_FLAG_CREATE: Wine's shell makes a missing user
    // folder a link to the host's $HOME.
    if (SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) {
        return std::string();
    }
    return path;
}

std::string EnvironmentFolder(const char* name) {
    char value[MAX_PATH + 1] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

bool TokenIsElevated(HANDLE token) {
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

bool ThisProcessIsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const bool elevated = TokenIsElevated(token);
    CloseHandle(token);
    return elevated;
}

bool ServiceRuns(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status = {};
    const bool runs = service && QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return runs;
}

class WindowsBehaviourTest : public CheckedUninstallerTest {};

// ---- Links inside the folders ------------------------------------------------

// Where the system removes a link as itself, the links inside a removed
// folder go first, each as itself, and the rest with them: a junction (which
// any user can make), a folder symbolic link and a file symbolic link, each
// leading out of the installation to a target that stays as it was.
enum LinkKinds { kJunction = 1, kFolderSymbolicLink = 2, kFileSymbolicLink = 4 };

struct LinksInsideCase {
    const char* name;
    int kinds;
};

void PrintTo(const LinksInsideCase& c, std::ostream* out) { *out << c.name; }

class LinksInsideTest : public WindowsBehaviourTest, public testing::WithParamInterface<LinksInsideCase> {};

TEST_P(LinksInsideTest, AreRemovedAsThemselvesAndTheirTargetsStay) {
    const LinksInsideCase& c = GetParam();
    if (!RemovesLinksAsThemselves()) {
        GTEST_SKIP() << "Wine removes a link's target in place of the link, so the uninstaller leaves a tree "
                        "holding one alone there (the fault table's link case shows that)";
    }
    Installation inst = MakeInstallation(std::string("links_inside_") + c.name);
    ASSERT_FALSE(inst.root.empty());
    WriteManifest(inst, ManifestFor(inst));
    const std::string targets = MakeFreshFolder("link-targets\\" + std::string(c.name));
    ASSERT_FALSE(targets.empty());
    const std::string folderTarget = JoinPath(targets, "folder");
    const std::string fileTarget = JoinPath(targets, "file.txt");
    FillFolder(folderTarget, 4);
    ASSERT_TRUE(WriteBytes(fileTarget, "the target's"));
    if (c.kinds & kJunction) {
        // No privilege is needed: a failure is the system's, not the account's.
        ASSERT_EQ(MakeJunction(JoinPath(JoinPath(inst.programFolder, kSubfolder), "junction"), folderTarget), "");
    }
    if (c.kinds & kFolderSymbolicLink) {
        const std::string why = MakeSymbolicLink(JoinPath(inst.secondFolder, "folder-link"), folderTarget, true);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    if (c.kinds & kFileSymbolicLink) {
        const std::string why = MakeSymbolicLink(JoinPath(inst.programFolder, "file-link.txt"), fileTarget, false);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    const std::set<std::string> targetsBefore = TreeBelow(targets);

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectInstallationRemoved(inst);
    EXPECT_EQ(TreeBelow(targets), targetsBefore) << "a link's target was touched";
    Bytes content;
    EXPECT_TRUE(ReadBytes(fileTarget, &content) && content == "the target's") << "the file link's target changed";
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
    RemoveTree(targets);
}

INSTANTIATE_TEST_SUITE_P(Windows, LinksInsideTest,
                         testing::Values(LinksInsideCase{"junction", kJunction},
                                         LinksInsideCase{"folder_symbolic_link", kFolderSymbolicLink},
                                         LinksInsideCase{"file_symbolic_link", kFileSymbolicLink},
                                         LinksInsideCase{"all_three", kJunction | kFolderSymbolicLink |
                                                                          kFileSymbolicLink}),
                         [](const testing::TestParamInfo<LinksInsideCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- A file held with every sharing on a volume that deletes classically ------

// A FAT volume in a virtual disk, made with diskpart for the case and taken
// away after it. On FAT a deleted name stays while another handle holds the
// file, whatever the build: such a file stops the uninstall before anything
// goes, as it does on both Wines (EntryInUseTest shows NTFS's side).
class FatVolumeTest : public WindowsBehaviourTest {
protected:
    void SetUp() override {
        WindowsBehaviourTest::SetUp();
        if (HasFatalFailure()) return;
        if (WineMajorVersion() != 0) GTEST_SKIP() << "Wine cannot attach a virtual disk, so no FAT volume can be made";
        if (!ThisProcessIsElevated()) GTEST_SKIP() << "attaching a virtual disk needs an administrator";
        diskpart_ = JoinPath(NativeSystemFolder(), "diskpart.exe");
        if (!Exists(diskpart_)) GTEST_SKIP() << "this Windows has no diskpart to make a FAT volume with";
        Detach();  // left by a run that was cut short
        const char letter = FreeDriveLetter();
        if (!letter) GTEST_SKIP() << "no drive letter is free for a FAT volume";
        drive_ = std::string(1, letter) + ":\\";
        const std::string made = Diskpart("create vdisk file=\"" + std::string(kDisk) +
                                          "\" maximum=512 type=expandable\r\n" + SelectDisk() +
                                          "attach vdisk\r\nconvert mbr noerr\r\ncreate partition primary\r\n"
                                          "format fs=fat32 quick label=WINAPPSFAT\r\nassign letter=" +
                                          std::string(1, letter) + "\r\n");
        attached_ = true;
        // The volume arrives a moment after diskpart has assigned its letter.
        if (!WaitUntil([&] { return FileSystem() == "FAT32"; }, kHungMs)) {
            GTEST_SKIP() << "this machine could not make a FAT volume from a virtual disk: " << made;
        }
        ASSERT_FALSE(VolumeReportsPosixUnlink(drive_.c_str())) << "FAT reports POSIX unlink";
        ASSERT_TRUE(DeletedNamesStayWhileHeld(drive_.c_str()));
    }

    void TearDown() override {
        if (attached_) Detach();
        WindowsBehaviourTest::TearDown();
    }

    static constexpr char kDisk[] = "C:\\winapps-tests\\fat-volume.vhd";

    static char FreeDriveLetter() {
        const DWORD used = GetLogicalDrives();
        for (char letter = 'Z'; letter > 'D'; --letter) {
            if (!(used & (1u << (letter - 'A')))) return letter;
        }
        return 0;
    }

    static std::string SelectDisk() { return "select vdisk file=\"" + std::string(kDisk) + "\"\r\n"; }

    // Runs `script` through diskpart; what it said.
    std::string Diskpart(const std::string& script) {
        const std::string scriptPath = JoinPath(kTestsRoot, "fat-volume.txt");
        if (!WriteBytes(scriptPath, script)) return "the diskpart script could not be written";
        StartOptions options;
        options.captureOutput = true;
        RunResult result = RunAndWait(Quoted(diskpart_) + " /s " + Quoted(scriptPath), kHungMs, options);
        DeleteFileA(scriptPath.c_str());
        return result.output;
    }

    void Detach() {
        if (Exists(kDisk)) Diskpart(SelectDisk() + "detach vdisk noerr\r\n");
        WaitUntil([] { return DeleteFileA(kDisk) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND; }, kHungMs);
        attached_ = false;
    }

    std::string FileSystem() const {
        char name[MAX_PATH + 1] = {};
        if (!GetVolumeInformationA(drive_.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, sizeof name)) {
            return std::string();
        }
        return name;
    }

    std::string diskpart_, drive_;
    bool attached_ = false;
};

constexpr char FatVolumeTest::kDisk[];

TEST_F(FatVolumeTest, FileHeldWithEverySharingStopsTheUninstall) {
    const std::string root = JoinPath(drive_, "winapps-fat");
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    Installation inst = MakeInstallationIn(root);
    WriteManifest(inst, ManifestFor(inst));
    const std::string held = JoinPath(JoinPath(inst.secondFolder, kSubfolder), "held.txt");
    ASSERT_TRUE(WriteBytes(held, "in use"));
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::set<std::string> before = TreeBelow(root);

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    CloseHandle(file);
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_EQ(TreeBelow(root), before) << "something was removed";
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();

    DeleteFileA(kShellOpenLog);
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}), (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectInstallationRemoved(inst);
}

// ---- Explorer on the program folder -----------------------------------------

// The file-system folder that one window of the shell's list shows (a window
// of Explorer or, on Windows 11, one of its tabs); empty for none.
std::wstring ShownFolder(IWebBrowser2* browser) {
    ComRef<IServiceProvider> provider;
    ComRef<IShellBrowser> shellBrowser;
    ComRef<IShellView> view;
    ComRef<IFolderView> folderView;
    ComRef<IPersistFolder2> folder;
    PIDLIST_ABSOLUTE shown = nullptr;
    if (FAILED(browser->QueryInterface(IID_IServiceProvider, provider.ReceiveAny())) ||
        FAILED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, shellBrowser.ReceiveAny())) ||
        FAILED(shellBrowser->QueryActiveShellView(view.Receive())) ||
        FAILED(view->QueryInterface(IID_IFolderView, folderView.ReceiveAny())) ||
        FAILED(folderView->GetFolder(IID_IPersistFolder2, folder.ReceiveAny())) ||
        FAILED(folder->GetCurFolder(&shown))) {
        return std::wstring();
    }
    wchar_t path[MAX_PATH + 1] = {};
    const bool isPath = SHGetPathFromIDListW(shown, path) != FALSE;
    CoTaskMemFree(shown);
    return isPath ? std::wstring(path) : std::wstring();
}

// How many of the shell's windows (IShellWindows) show `folder`; with
// `close`, each of them is closed. Windows 11 may open a folder as a tab of
// a window already open, so no new window need appear: each tab is a window
// of this list.
int ShellWindowsShowing(const std::wstring& folder, bool close) {
    ComRef<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.ReceiveAny()))) {
        return 0;
    }
    long count = 0;
    if (FAILED(windows->get_Count(&count))) return 0;
    int showing = 0;
    for (long i = 0; i < count; ++i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        ComRef<IDispatch> item;
        ComRef<IWebBrowser2> browser;
        if (windows->Item(index, item.Receive()) != S_OK || !item.get() ||
            FAILED(item->QueryInterface(IID_IWebBrowser2, browser.ReceiveAny()))) {
            continue;
        }
        if (lstrcmpiW(ShownFolder(browser.get()).c_str(), folder.c_str()) != 0) continue;
        ++showing;
        if (close) browser->Quit();
    }
    return showing;
}

// ---- Line 3 whose deletion the system refuses -------------------------------

// Gives `path` the access list written in `sddl`; false when it cannot.
bool SetAccessList(const std::string& path, const char* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    const bool set = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor) != FALSE;
    LocalFree(descriptor);
    return set;
}

// Everyone may do everything again, so that the fixture can clean up.
struct AccessListsUndone {
    std::vector<std::string> paths;
    ~AccessListsUndone() {
        for (const std::string& path : paths) SetAccessList(path, "D:(A;;FA;;;WD)");
    }
};

// An access list that refuses line 3's deletion (as Controlled Folder Access
// on a protected desktop does, or the public desktop to a user without
// elevation) is no file in use: waiting does not change it, so the rest goes,
// line 3 stays and the box says the uninstall failed.
TEST_F(WindowsBehaviourTest, SingleFileWhoseDeletionIsDeniedStaysAndTheRestGoes) {
    Installation inst = MakeInstallation("denied_single_file");
    const std::string folder = JoinPath(inst.root, "\xCA\xDC\xBB\xA4");  // 受护
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    inst.singleFile = JoinPath(folder, "\xB5\xA5\xB8\xF6 \xCE\xC4\xBC\xFE.txt");  // 单个 文件.txt
    ASSERT_TRUE(WriteBytes(inst.singleFile, "shortcut"));
    WriteManifest(inst, ManifestFor(inst));
    // Neither the file's own right nor its folder's right over its entries.
    AccessListsUndone undo{{inst.singleFile, folder}};
    ASSERT_TRUE(SetAccessList(inst.singleFile, "D:P(D;;SD;;;WD)(A;;FA;;;WD)"));
    ASSERT_TRUE(SetAccessList(folder, "D:P(D;;DC;;;WD)(A;;FA;;;WD)"));
    HANDLE probe = CreateFileA(inst.singleFile.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        GTEST_SKIP() << "this system does not enforce a file's access list (Wine keeps none)";
    }
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}), (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_TRUE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    EXPECT_NE(check_.output.find("access denied (an access list or a protected folder), which waiting does not change"),
              std::string::npos)
        << check_.output;
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

// ---- A folder held for deletion ------------------------------------------------

// A sync or backup agent may hold a folder of the installation for deletion
// while sharing everything. The removal's hold of a folder shares no
// deletion, so such a folder refuses it; the check asks what the hold asks,
// and the refusal comes before anything goes: everything stays, the box says
// the uninstall failed, and the check names the folder. The second folder's
// top, and a subfolder of the program folder (whose own top, so held, hides
// the manifest from Wine 10's listing).
struct HeldForDeletionCase {
    const char* name;
    bool programFolder;  // its subfolder, else the second folder itself
};

void PrintTo(const HeldForDeletionCase& c, std::ostream* out) { *out << c.name; }

class HeldForDeletionTest : public WindowsBehaviourTest, public testing::WithParamInterface<HeldForDeletionCase> {};

TEST_P(HeldForDeletionTest, StopsTheUninstallBeforeAnythingGoes) {
    const HeldForDeletionCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("held_for_deletion_") + c.name);
    WriteManifest(inst, ManifestFor(inst));
    const std::string held = c.programFolder ? JoinPath(inst.programFolder, kSubfolder) : inst.secondFolder;
    // Taken before the hold, which refuses a listing that shares no deletion.
    const std::set<std::string> before = TreeBelow(inst.root);
    HANDLE folder = CreateFileA(held.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    const std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    CloseHandle(folder);
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_EQ(TreeBelow(inst.root), before) << "something was removed";
    EXPECT_NE(check_.output.find("stops the uninstall: [" + held + "]"), std::string::npos) << check_.output;
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

INSTANTIATE_TEST_SUITE_P(Windows, HeldForDeletionTest,
                         testing::Values(HeldForDeletionCase{"a_subfolder_of_the_program_folder", true},
                                         HeldForDeletionCase{"the_second_folder", false}),
                         [](const testing::TestParamInfo<HeldForDeletionCase>& info) {
                             return std::string(info.param.name);
                         });

// Explorer's own window on the program folder, opened as a user opens it,
// holds the folder and watches it; once the folder is marked deleted it lets
// go, and the uninstall ends as if it had not been there.
TEST_F(WindowsBehaviourTest, ExplorerShowingTheProgramFolderDoesNotStopTheUninstall) {
    if (WineMajorVersion() != 0) {
        GTEST_SKIP() << "Wine's explorer is not Windows' Explorer, whose windows and tabs the case finds through "
                        "the shell's list of its windows, and Wine's shell may make user folders again as links to "
                        "the host";
    }
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Installation inst = MakeInstallation("explorer");
    WriteManifest(inst, ManifestFor(inst));
    const std::wstring folder = Widened(inst.programFolder);
    Process explorer;
    ASSERT_TRUE(explorer.Start(Quoted(JoinPath(WindowsFolder(), "explorer.exe")) + " " + Quoted(inst.programFolder)));
    const bool shown = WaitUntil([&] { return ShellWindowsShowing(folder, false) > 0; }, kHungMs, 100);

    std::vector<Box> boxes;
    if (shown) boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    // A window (or tab) that still shows the folder is closed.
    ShellWindowsShowing(folder, true);
    EXPECT_TRUE(WaitUntil([&] { return ShellWindowsShowing(folder, false) == 0; }, kHungMs, 100))
        << "the Explorer window did not close";
    // The started explorer.exe hands the folder to the shell's process and ends.
    explorer.Wait(kHungMs);
    if (SUCCEEDED(com)) CoUninitialize();
    ASSERT_TRUE(shown) << "no window of the shell's list showed the program folder";
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectInstallationRemoved(inst);
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

// ---- The system's own interpreters --------------------------------------------

// Each script the uninstaller writes is held from its writing to its start;
// the system's cmd runs the folder scripts and "tem.bat" held so, and the
// system's script host (started through the ".vbs" association, not the
// suite's recorder) runs "tem.vbs". At the end the temporary folder holds
// nothing: the copy and its script are gone.
enum class SelfRemovalBy { kScriptHost, kBatchScript };

struct SystemInterpreterCase {
    const char* name;
    SelfRemovalBy by;
};

void PrintTo(const SystemInterpreterCase& c, std::ostream* out) { *out << c.name; }

class SystemInterpreterTest : public WindowsBehaviourTest,
                              public testing::WithParamInterface<SystemInterpreterCase> {
protected:
    void TearDown() override {
        RestoreClassesDefaultValue();
        TurnScriptHostOnAgain();
        WindowsBehaviourTest::TearDown();
    }
};

TEST_P(SystemInterpreterTest, RunsEveryScriptAndTheCopyIsGone) {
    const SystemInterpreterCase& c = GetParam();
    if (c.by == SelfRemovalBy::kScriptHost && !ScriptHostRunsScripts()) {
        GTEST_SKIP() << WhyTheScriptHostRunsNoScript();
    }
    Installation inst = MakeInstallation(std::string("system_interpreter_") + c.name);
    WriteManifest(inst, ManifestFor(inst));
    const std::string temp = MakeFreshFolder("\xCF\xB5\xCD\xB3 \xC1\xD9\xCA\xB1\\" + std::string(c.name));  // 系统 临时
    ASSERT_FALSE(temp.empty());
    if (c.by == SelfRemovalBy::kScriptHost) {
        ASSERT_TRUE(ReplaceClassesDefaultValue("VBSFile\\Shell\\Open\\Command",
                                               Quoted(JoinPath(SystemFolder(), "wscript.exe")) + " \"%1\" %*"));
    } else {
        ASSERT_TRUE(TurnScriptHostOff(HKEY_CURRENT_USER, REG_DWORD));
    }

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk}, WithTemp(temp));
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectInstallationRemoved(inst);
    // The batch script goes on trying for 30 s; the copy has ended long before.
    EXPECT_TRUE(WaitUntil([&] { return FolderEntries(temp).empty(); }, kHungMs))
        << "left in the temporary folder: " << (FolderEntries(temp).empty() ? "" : *FolderEntries(temp).begin());
    EXPECT_EQ(ShellOpenLog(), "") << "the suite's recorder was asked to open a script";
    RemoveTree(temp);
}

INSTANTIATE_TEST_SUITE_P(Windows, SystemInterpreterTest,
                         testing::Values(SystemInterpreterCase{"script_host", SelfRemovalBy::kScriptHost},
                                         SystemInterpreterCase{"batch_script", SelfRemovalBy::kBatchScript}),
                         [](const testing::TestParamInfo<SystemInterpreterCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- The zone stream ------------------------------------------------------------

// An uninstaller that came from the Internet carries a zone stream, which
// the system's copy keeps: the copy would bring a second security prompt.
// The copy in the temporary folder carries none while it asks.
TEST_F(WindowsBehaviourTest, TheCopyCarriesNoZoneStream) {
    if (WineMajorVersion() != 0) {
        GTEST_SKIP() << "Wine keeps no alternate data streams, so a file's zone stream cannot be written there";
    }
    Installation inst = MakeInstallation("zone_stream");
    WriteManifest(inst, ManifestFor(inst));
    const std::string zone = ":Zone.Identifier";
    ASSERT_TRUE(WriteBytes(inst.uninstaller + zone, "[ZoneTransfer]\r\nZoneId=3\r\n"));
    ASSERT_TRUE(Exists(inst.uninstaller + zone)) << "the volume keeps no streams";
    // The control: the system's copy carries the stream along.
    const std::string control = JoinPath(inst.root, "control.exe");
    ASSERT_TRUE(CopyFileA(inst.uninstaller.c_str(), control.c_str(), FALSE));
    ASSERT_TRUE(Exists(control + zone)) << "the system's copy does not carry the stream: the case shows nothing";

    bool copySeen = false, copyHadStream = false;
    beforeAnswer_ = [&](const Box&) {
        copySeen = copySeen || Exists(CopyPath());
        copyHadStream = copyHadStream || Exists(CopyPath() + zone);
    };
    // No security prompt comes between the stages: the only box is the copy's.
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kCancel}), (std::vector<Box>{AskBox("MyApp")}));
    EXPECT_TRUE(copySeen) << "the copy was not in the temporary folder while it asked";
    EXPECT_FALSE(copyHadStream) << "the copy carries the zone stream";
    ExpectNothingRemoved(inst);
    ExpectCopyRemovedItself();
}

// ---- The Program Compatibility Assistant ----------------------------------------

// User Account Control turned off (the policy's EnableLUA 0), as in Windows
// Sandbox, whose logon command runs elevated: no program is then taken for
// an installer, and none is refused with "requires elevation".
bool UserAccountControlIsOff() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD value = 1, size = sizeof value, type = 0;
    const bool read = RegQueryValueExA(key, "EnableLUA", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                          ERROR_SUCCESS && type == REG_DWORD;
    RegCloseKey(key);
    return read && value == 0;
}

// The control of the cases that rely on the system taking a program for an
// installer by its name: started without elevation, a program with no
// manifest named like one must be refused with "requires elevation" (740).
// Empty when it was; otherwise why the run cannot show what the case asserts.
std::string InstallerDetectionControl(const std::string& folder);

const char kCompatibilityStore[] =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Store";

// The assistant's record of each program it watched: one value per program,
// named by its path.
std::vector<std::wstring> CompatibilityRecords() {
    std::vector<std::wstring> names;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kCompatibilityStore, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return names;
    }
    wchar_t name[1024];
    for (DWORD i = 0;; ++i) {
        DWORD size = 1024;
        if (RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, size);
    }
    RegCloseKey(key);
    return names;
}

// The file name of a path, wide and in lower case.
std::wstring LowerFileName(const std::wstring& path) {
    std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
    CharLowerBuffW(&name[0], static_cast<DWORD>(name.size()));
    return name;
}

// Taken for an installer by its name, a program without the compatibility
// section is watched by the assistant, which records it and may ask whether
// it "uninstalled correctly". Neither stage of the uninstaller nor the check
// leaves such a record.
TEST_F(WindowsBehaviourTest, TheProgramsLeaveNoCompatibilityRecord) {
    if (!ServiceRuns("PcaSvc")) {
        GTEST_SKIP() << "the Program Compatibility Assistant's service (PcaSvc) does not run here";
    }
    // The assistant is told of the programs it watches by the Diagnostic
    // Policy service: without it no record is made, whatever the manifests say.
    if (!ServiceRuns("DPS")) GTEST_SKIP() << "the Diagnostic Policy service (DPS), which the assistant needs, does not run here";
    if (UserAccountControlIsOff()) {
        GTEST_SKIP() << "User Account Control is off here (EnableLUA 0): nothing is taken for an installer, and "
                        "the assistant watches nothing of the kind";
    }
    // Installer detection watches only starts from a token that is not
    // elevated: from an elevated test nothing is taken for an installer.
    if (RunsElevated()) {
        GTEST_SKIP() << "this test runs elevated, and installer detection watches no program started from an "
                        "elevated console: run this case from a console that is not elevated";
    }
    const std::string controlFolder = MakeFreshFolder("compatibility_control");
    ASSERT_FALSE(controlFolder.empty());
    const std::string whyNot = InstallerDetectionControl(controlFolder);
    RemoveTree(controlFolder);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    Installation inst = MakeInstallation("compatibility_record");
    WriteManifest(inst, ManifestFor(inst));
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}), (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectInstallationRemoved(inst);
    ExpectCopyRemovedItself();
    EXPECT_TRUE(FindProcesses("pcaui.exe").empty()) << "the assistant has something to say";
    const std::set<std::wstring> ours = {LowerFileName(Widened(inst.uninstaller)),
                                         LowerFileName(Widened(kRelocatedCopyName)),
                                         LowerFileName(Widened(BinPath("uninstall-check.exe")))};
    for (const std::wstring& record : CompatibilityRecords()) {
        std::string narrow(record.size() * 2 + 1, '\0');
        narrow.resize(static_cast<size_t>(
            WideCharToMultiByte(CP_ACP, 0, record.c_str(), static_cast<int>(record.size()), &narrow[0],
                                static_cast<int>(narrow.size()), nullptr, nullptr)));
        EXPECT_EQ(ours.count(LowerFileName(record)), 0u) << "the assistant recorded " << narrow;
    }
}

// ---- The script host's policy in both registry views ----------------------------

bool ScriptHostOffSeenIn(REGSAM view) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kScriptHostSettingsKey, 0, KEY_QUERY_VALUE | view, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    const bool set = RegQueryValueExA(key, "Enabled", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

class ScriptHostViewTest : public WindowsBehaviourTest {
protected:
    void TearDown() override {
        TurnScriptHostOnAgain();
        WindowsBehaviourTest::TearDown();
    }
};

// The shell of a 64-bit Windows starts the 64-bit script host, which reads
// the machine's 64-bit settings, while this 32-bit program is shown the
// 32-bit ones: a host turned off there only is honoured too, and the copy
// ends through "tem.bat".
TEST_F(ScriptHostViewTest, TurnedOffInTheSixtyFourBitViewOnlyTheCopyUsesTheBatchScript) {
    if (!RunsOnWow64()) GTEST_SKIP() << "this is no 64-bit Windows: its registry has one view";
    if (!ThisProcessIsElevated()) GTEST_SKIP() << "setting the machine's script host policy needs an administrator";
    ASSERT_TRUE(TurnScriptHostOffIn(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, REG_DWORD));
    if (ScriptHostOffSeenIn(KEY_WOW64_32KEY)) {
        GTEST_SKIP() << "this Windows shows the script host's settings alike in both views";
    }
    Installation inst = MakeInstallation("host_off_in_the_64_bit_view");
    WriteManifest(inst, ManifestFor(inst));
    const std::string temp = MakeFreshFolder("\xCF\xB5\xCD\xB3 \xC1\xD9\xCA\xB1\\view");  // 系统 临时
    ASSERT_FALSE(temp.empty());

    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kCancel}, WithTemp(temp)),
              (std::vector<Box>{AskBox("MyApp")}));
    ExpectNothingRemoved(inst);
    EXPECT_TRUE(WaitUntil([&] { return FolderEntries(temp).empty(); }, kHungMs)) << "the copy or tem.bat stayed";
    EXPECT_EQ(ShellOpenLog(), "") << "the script host was asked to run tem.vbs";
    RemoveTree(temp);
}

// ---- Short names of protected folders ---------------------------------------------

// "C:\PROGRA~1" is "C:\Program Files" by another name: each protected folder
// named by its 8.3 name is left alone, the rest goes, and the box says that
// something was left.
struct ShortNameCase {
    const char* name;
    std::string (*folder)();
};

void PrintTo(const ShortNameCase& c, std::ostream* out) { *out << c.name; }

class ShortNameTest : public WindowsBehaviourTest, public testing::WithParamInterface<ShortNameCase> {};

TEST_P(ShortNameTest, OfAProtectedFolderIsRefused) {
    const ShortNameCase& c = GetParam();
    const std::string folder = c.folder();
    if (folder.empty() || !Exists(folder)) GTEST_SKIP() << "this system has no " << c.name << " folder";
    char shortForm[MAX_PATH + 1] = {};
    DWORD n = GetShortPathNameA(folder.c_str(), shortForm, sizeof shortForm);
    ASSERT_TRUE(n > 0 && n < sizeof shortForm) << folder;
    if (_stricmp(shortForm, folder.c_str()) == 0) {
        GTEST_SKIP() << "the volume keeps no 8.3 name for " << folder;
    }
    Installation inst = MakeInstallation(std::string("short_name_") + c.name);
    const std::set<std::string> before = FolderEntries(folder);
    WriteManifest(inst, inst.programFolder + "\r\n" + shortForm + "\r\n" + inst.singleFile + "\r\nMyApp.exe");

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox})) << shortForm;
    EXPECT_EQ(FolderEntries(folder), before) << folder << " was touched through " << shortForm;
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    ExpectNoScriptsLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ShortNameTest,
    testing::Values(ShortNameCase{"program_files", [] { return ShellFolder(CSIDL_PROGRAM_FILES); }},
                    ShortNameCase{"program_files_64_bit", [] { return EnvironmentFolder("ProgramW6432"); }},
                    ShortNameCase{"program_files_x86", [] { return ShellFolder(CSIDL_PROGRAM_FILESX86); }},
                    ShortNameCase{"common_files", [] { return ShellFolder(CSIDL_PROGRAM_FILES_COMMON); }},
                    ShortNameCase{"program_data", [] { return ShellFolder(CSIDL_COMMON_APPDATA); }},
                    ShortNameCase{"user_profile", [] { return ShellFolder(CSIDL_PROFILE); }},
                    ShortNameCase{"documents", [] { return ShellFolder(CSIDL_PERSONAL); }}),
    [](const testing::TestParamInfo<ShortNameCase>& info) { return std::string(info.param.name); });

// ---- The check in a console that is not elevated -------------------------------------

// What starting a program gave: the error of the start (0: started), and
// where it ended in time, its exit code.
struct Started {
    DWORD error = ERROR_SUCCESS;
    bool ended = false;
    DWORD exitCode = 0;
    std::string whyNot;  // set when the machine cannot start it so
};

Started WaitForStarted(const PROCESS_INFORMATION& info) {
    Started started;
    started.ended = WaitForSingleObject(info.hProcess, kHungMs) == WAIT_OBJECT_0;
    if (!started.ended) TerminateProcess(info.hProcess, 1);
    GetExitCodeProcess(info.hProcess, &started.exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return started;
}

constexpr DWORD kOwnConsole = CREATE_NEW_CONSOLE;
// What starting a program that asks for elevation gives without it; not
// declared by older headers.
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

// With this process's own token, in a console of its own.
Started StartInAConsole(const std::string& commandLine) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION info = {};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, kOwnConsole, nullptr, nullptr, &startup, &info)) {
        Started failed;
        failed.error = GetLastError();
        return failed;
    }
    return WaitForStarted(info);
}

// With the token of the user's shell, which is not elevated, in a console
// of its own; `whyNot` says what the machine lacks when it cannot be done.
Started StartAsTheShell(const std::string& commandLine, std::string* whyNot) {
    Started failed;
    failed.error = ERROR_INVALID_FUNCTION;
    HWND shell = GetShellWindow();
    DWORD shellId = 0;
    if (!shell || !GetWindowThreadProcessId(shell, &shellId)) {
        *whyNot = "no shell runs here whose token is not elevated";
        return failed;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellId);
    HANDLE shellToken = nullptr, token = nullptr;
    if (!process || !OpenProcessToken(process, TOKEN_DUPLICATE | TOKEN_QUERY, &shellToken)) {
        if (process) CloseHandle(process);
        *whyNot = "the shell's token cannot be read";
        return failed;
    }
    CloseHandle(process);
    const bool elevated = TokenIsElevated(shellToken);
    const bool duplicated =
        !elevated && DuplicateTokenEx(shellToken, TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                                                      TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                                      nullptr, SecurityImpersonation, TokenPrimary, &token);
    CloseHandle(shellToken);
    if (elevated) {
        *whyNot = "the user's shell runs elevated here (User Account Control is off), so no console is not elevated";
        return failed;
    }
    if (!duplicated) {
        *whyNot = "the shell's token cannot be duplicated";
        return failed;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION info = {};
    std::wstring line = Widened(commandLine);
    const BOOL created =
        CreateProcessWithTokenW(token, 0, nullptr, &line[0], kOwnConsole, nullptr, nullptr, &startup, &info);
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!created) {
        if (error == ERROR_PRIVILEGE_NOT_HELD) {
            *whyNot = "starting a program with another token needs the impersonation right, which this account lacks";
        }
        failed.error = error;
        return failed;
    }
    return WaitForStarted(info);
}

// In a console of its own, without elevation: with this process's token
// where it is not elevated (or under Wine, which has no elevation), else with
// that of the user's shell.
Started StartWithoutElevation(const std::string& commandLine) {
    if (WineMajorVersion() != 0 || !ThisProcessIsElevated()) return StartInAConsole(commandLine);
    std::string whyNot;
    Started started = StartAsTheShell(commandLine, &whyNot);
    started.whyNot = whyNot;
    return started;
}

std::string InstallerDetectionControl(const std::string& folder) {
    // The helpers are built without a manifest.
    const std::string control = CopyProgram("sleeper.exe", folder, "winapps-setup.exe");
    if (control.empty()) return "the control program could not be copied";
    const Started started = StartWithoutElevation(Quoted(control) + " 0");
    if (!started.whyNot.empty()) return started.whyNot;
    if (started.error == kElevationRequired) return std::string();
    return "the control, a program with no manifest named like an installer, was not refused with error 740 "
           "when started without elevation (error " + std::to_string(started.error) +
           "): the system takes no program for an installer here (User Account Control off, or installer "
           "detection turned off by policy), so the run cannot show it";
}

// A packager runs the check from an ordinary console. Taken for an installer
// by its name, a program without a manifest asking for no elevation fails
// there with "requires elevation" (740); the check runs and says its verdict.
TEST_F(WindowsBehaviourTest, UninstallCheckRunsInAConsoleThatIsNotElevated) {
    Installation inst = MakeInstallation("check_not_elevated");
    WriteManifest(inst, ManifestFor(inst));
    const std::string command = Quoted(BinPath("uninstall-check.exe")) + " " + Quoted(inst.programFolder);
    // Wine has no elevation to refuse: the check runs as started, which is
    // what it shows. On Windows the control must be refused first, or a
    // start without elevation shows nothing here.
    if (WineMajorVersion() == 0) {
        const std::string whyNot = InstallerDetectionControl(inst.root);
        if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    }
    Started check = StartWithoutElevation(command);
    if (!check.whyNot.empty()) GTEST_SKIP() << check.whyNot;
    ASSERT_NE(check.error, kElevationRequired) << "the check asks for elevation";
    ASSERT_EQ(check.error, static_cast<DWORD>(ERROR_SUCCESS)) << "the check could not be started";
    ASSERT_TRUE(check.ended) << "the check did not end";
    EXPECT_EQ(check.exitCode, static_cast<DWORD>(kExitSuccess));
    ExpectNothingRemoved(inst);
}

// ---- Reading the guard: no system box, no wait, every volume ----------------------

// The user's Saved Games moved to `path` for the scope (as the folder's
// page in Explorer moves it), and put back at its default place after.
class SavedGamesMoved {
public:
    explicit SavedGamesMoved(const std::string& path) { moved_ = Set(path); }
    ~SavedGamesMoved() {
        if (moved_) Set("%USERPROFILE%\\Saved Games");
    }
    SavedGamesMoved(const SavedGamesMoved&) = delete;
    SavedGamesMoved& operator=(const SavedGamesMoved&) = delete;
    bool moved() const { return moved_; }

private:
    static bool Set(const std::string& path) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                          0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
            return false;
        }
        const bool set = RegSetValueExA(key, "{4C5C32FF-BB9D-43B0-B5B4-2D72E54EAAA4}", 0, REG_EXPAND_SZ,
                                        reinterpret_cast<const BYTE*>(path.c_str()),
                                        static_cast<DWORD>(path.size() + 1)) == ERROR_SUCCESS;
        RegCloseKey(key);
        return set;
    }
    bool moved_ = false;
};

// A drive whose medium is missing (an empty card reader or DVD drive), as
// "X:"; empty when this machine has none.
std::string DriveWithoutMedia() {
    // This thread fails the look itself instead of asking with a box.
    const DWORD previous = GetThreadErrorMode();
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr);
    std::string found;
    for (char letter = 'A'; letter <= 'Z' && found.empty(); ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        const UINT type = GetDriveTypeA(root.c_str());
        if (type != DRIVE_REMOVABLE && type != DRIVE_CDROM) continue;
        if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) &&
            GetLastError() == ERROR_NOT_READY) {
            found = root.substr(0, 2);
        }
    }
    SetThreadErrorMode(previous, nullptr);
    return found;
}

// A line on a drive without media is looked at as every line is: the
// system's "no disk" box, which no window of ours would explain, never
// comes up; the line is left and the box says so. (The thread's error mode
// is not the process's, so what the uninstaller starts sees its own.)
TEST_F(WindowsBehaviourTest, ALineOnADriveWithoutMediaBringsUpNoSystemBox) {
    if (WineMajorVersion() != 0) GTEST_SKIP() << "Wine brings up no box for a drive without media";
    const std::string drive = DriveWithoutMedia();
    if (drive.empty()) GTEST_SKIP() << "this machine has no drive without media (an empty card reader or DVD drive)";
    Installation inst = MakeInstallation("drive_without_media");
    WriteManifest(inst, inst.programFolder + "\r\n" + drive + "\\MyApp\r\n" + inst.singleFile + "\r\nMyApp.exe");
    // Any box of the system's would be read here as one more box.
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}), (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
}

// A known folder behind a local symbolic link to a share whose server never
// answers (192.0.2.1 is an address for documentation only): the guard reads
// the link's stored target, so the folder is protected as the share spells
// it and nothing is opened through the link; a line with the share's name
// is refused for what it is, not left as a path that cannot be examined.
// How long the run took is kept with the case's result, never judged.
TEST_F(WindowsBehaviourTest, AKnownFolderBehindALinkToAShareIsReadFromTheLink) {
    if (WineMajorVersion() != 0) GTEST_SKIP() << "Wine makes no symbolic link to a share";
    Installation inst = MakeInstallation("link_to_a_share");
    const std::string link = JoinPath(inst.root, "share-link");
    constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!CreateSymbolicLinkA(link.c_str(), "\\\\192.0.2.1\\winapps", SYMBOLIC_LINK_FLAG_DIRECTORY | kAllowUnprivileged)) {
        GTEST_SKIP() << "this account may not make symbolic links (error " << GetLastError()
                     << "): run the kit as an administrator, or turn on developer mode";
    }
    struct LinkRemoved {
        std::string path;
        ~LinkRemoved() { RemoveDirectoryA(path.c_str()); }
    } removed{link};
    SavedGamesMoved moved(link + "\\Saved Games");
    ASSERT_TRUE(moved.moved());
    WriteManifest(inst, inst.programFolder + "\r\n\\\\192.0.2.1\\winapps\\Saved Games\r\n" + inst.singleFile +
                            "\r\nMyApp.exe");
    const DWORD started = GetTickCount();
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}), (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    RecordProperty("run_ms", static_cast<int>(GetTickCount() - started));
    EXPECT_NE(check_.output.find("refused, a protected folder"), std::string::npos) << check_.output;
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
}

// A drive whose volume the mount manager does not know (a RAM disk, a
// user-mode file system): its root's final path has no drive-letter form,
// only the device form. Empty when this machine has none.
std::string DriveTheMountManagerDoesNotKnow() {
    const DWORD previous = GetThreadErrorMode();
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr);
    std::string found;
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'C'; letter <= 'Z' && found.empty(); ++letter) {
        if ((drives & (1u << (letter - 'A'))) == 0) continue;
        const std::string root = std::string(1, letter) + ":\\";
        if (GetDriveTypeA(root.c_str()) == DRIVE_REMOTE) continue;
        HANDLE file = CreateFileA(root.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        char path[MAX_PATH + 1] = {};
        const bool noDriveForm = GetFinalPathNameByHandleA(file, path, MAX_PATH, VOLUME_NAME_DOS) == 0;
        const bool deviceForm = GetFinalPathNameByHandleA(file, path, MAX_PATH, VOLUME_NAME_NT) != 0;
        CloseHandle(file);
        if (noDriveForm && deviceForm) found = root.substr(0, 2);
    }
    SetThreadErrorMode(previous, nullptr);
    return found;
}

// There every folder line is judged at its drive, through the drive's
// device name, and the installation goes whole.
TEST_F(WindowsBehaviourTest, AnInstallationOnAVolumeTheMountManagerDoesNotKnowIsRemoved) {
    const std::string drive = DriveTheMountManagerDoesNotKnow();
    if (drive.empty()) {
        GTEST_SKIP() << "no drive here lacks the drive-letter form of its final path (a RAM disk, a user-mode "
                        "file system)";
    }
    const std::string root = drive + "\\winapps-unknown-volume";
    RemoveTree(root);
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr)) << root;
    struct RootRemoved {
        std::string path;
        ~RootRemoved() { RemoveTree(path); }
    } removed{root};
    Installation inst = MakeInstallationIn(root);
    WriteManifest(inst, ManifestFor(inst));
    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}), (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
}

}  // namespace
