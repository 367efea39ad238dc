// The fault table of docs/reliability.md, end to end under Wine: each case
// puts one thing wrong in the world around the programs (the temporary
// folder, the program folder, the manifest, files left in the temporary
// folder, the start script) and checks which box comes, that nothing the
// manifest does not name is removed, that no planted command runs, and where
// every path ends. Cases of the same shape are rows of one table.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "kit.h"
#include "message_boxes.h"
#include "page_proof.h"
#include "removal_scripts.h"
#include "uninstall_fixture.h"
#include "uninstall_texts.h"

using namespace testsupport;
using namespace uninstalltest;

namespace {

// C:\winapps-tests\卸载 测试 乗: where MakeInstallation puts each case's root.
const std::string kInstallations = JoinPath(kTestsRoot, "\xD0\xB6\xD4\xD8 \xB2\xE2\xCA\xD4 \x81\x5C");

// The \\?\ form of `path` for the wide calls, the only calls that reach
// entries beyond 260 characters.
std::wstring LongForm(const std::string& path) { return Widened("\\\\?\\" + path); }

// C:\winapps-tests\故障 临时: the temporary folders the cases hand to the
// uninstaller through TEMP and TMP.
const std::string kFaultTemps = "\xB9\xCA\xD5\xCF \xC1\xD9\xCA\xB1";
// 子目录, the subfolder that FillFolder makes in every folder.
const std::string kSubfolder = "\xD7\xD3\xC4\xBF\xC2\xBC";

std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& name : FilesMatching(JoinPath(folder, "*"))) {
        if (name != "." && name != "..") names.insert(name);
    }
    return names;
}

std::vector<std::string> ScriptsIn(const std::string& folder) {
    return FilesMatching(JoinPath(folder, std::string("*") + kFolderScriptSuffix));
}

StartOptions WithTemp(const std::string& folder) {
    StartOptions options;
    options.environment = EnvironmentWithTemp(folder);
    return options;
}

// Milliseconds of the local calendar clock since 1970-01-01 08:00:00, read as
// plain calendar values: the clock the batch scripts are named by.
long long LocalCalendarMs() {
    SYSTEMTIME now, base = {};
    GetLocalTime(&now);
    base.wYear = 1970;
    base.wMonth = 1;
    base.wDay = 1;
    base.wHour = 8;
    FILETIME a, b;
    SystemTimeToFileTime(&now, &a);
    SystemTimeToFileTime(&base, &b);
    ULARGE_INTEGER ta, tb;
    ta.LowPart = a.dwLowDateTime;
    ta.HighPart = a.dwHighDateTime;
    tb.LowPart = b.dwLowDateTime;
    tb.HighPart = b.dwHighDateTime;
    return static_cast<long long>((ta.QuadPart - tb.QuadPart) / 10000ULL);
}

// "<seconds><three digits of milliseconds>_Speed.bat" for that moment.
std::string ScriptNameAt(long long calendarMs) {
    char millis[4];
    wsprintfA(millis, "%03d", static_cast<int>(calendarMs % 1000));
    return std::to_string(calendarMs / 1000) + millis + kFolderScriptSuffix;
}

// Creates `path` with `bytes`, then gives it `attributes` (read-only,
// hidden, system) and checks that they hold.
bool PlantFile(const std::string& path, const Bytes& bytes, DWORD attributes) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    if (!ok) return false;
    if ((attributes & kKept) && !SetFileAttributesA(path.c_str(), attributes & kKept)) return false;
    DWORD now = GetFileAttributesA(path.c_str());
    return now != INVALID_FILE_ATTRIBUTES && (now & kKept) == (attributes & kKept);
}

class FaultTableTest : public CheckedUninstallerTest {
protected:
    void SetUp() override {
        CheckedUninstallerTest::SetUp();
        // Copies of earlier cases stay where the script host never gets to
        // delete them (see platform.h); this table checks that none is made.
        SetFileAttributesA(CopyPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(CopyPath().c_str());
    }

    // A fresh, empty C:\winapps-tests\故障 临时\<name>.
    std::string FreshTemp(const std::string& name) {
        std::string folder = MakeFreshFolder(kFaultTemps + "\\" + name);
        EXPECT_FALSE(folder.empty());
        return folder;
    }

    void ExpectEverythingNamedRemoved(const Installation& inst) {
        EXPECT_FALSE(Exists(inst.programFolder));
        EXPECT_FALSE(Exists(inst.secondFolder));
        EXPECT_FALSE(Exists(inst.singleFile));
        EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    }
};

// ---- The temporary folder ---------------------------------------------------

struct UnusableTempCase {
    const char* name;
    const char* temp;  // starting with a backslash: below the case's own folder
    bool isFile;       // the path is made an ordinary file
};

void PrintTo(const UnusableTempCase& c, std::ostream* out) { *out << c.name; }

class UnusableTempTest : public FaultTableTest, public testing::WithParamInterface<UnusableTempCase> {};

// The first stage has nowhere to put its copy: it says so and stops, and
// neither the installation nor any other folder gets a copy.
TEST_P(UnusableTempTest, FirstStageReportsFailureAndRemovesNothing) {
    const UnusableTempCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("temp_") + c.name);
    WriteManifest(inst, ManifestFor(inst));
    std::string parent = FreshTemp(c.name);
    std::string temp = c.temp[0] == '\\' ? JoinPath(parent, c.temp + 1) : c.temp;
    if (c.isFile) {
        ASSERT_TRUE(WriteBytes(temp, "a file, not a folder"));
    }
    std::set<std::string> before = FolderEntries(inst.programFolder);

    EXPECT_EQ(Run(Quoted(inst.uninstaller), {}, WithTemp(temp)), (std::vector<Box>{kFailedBox}));
    ExpectNothingRemoved(inst);
    EXPECT_EQ(FolderEntries(inst.programFolder), before) << "something was written into the installation";
    EXPECT_FALSE(Exists(CopyPath())) << "the copy went to the caller's temporary folder";
    EXPECT_EQ(FolderEntries(parent), c.isFile ? std::set<std::string>{"temp"} : std::set<std::string>{});
    EXPECT_EQ(ShellOpenLog(), "") << "a script or a copy was started";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnusableTempTest,
    testing::Values(UnusableTempCase{"missing_folder", "\\temp", false},
                    UnusableTempCase{"a_file", "\\temp", true},
                    UnusableTempCase{"no_such_drive", "Q:\\temp", false}),
    [](const testing::TestParamInfo<UnusableTempCase>& info) { return std::string(info.param.name); });

// The temporary folder is gone by the time the copy runs: no batch script can
// be written, and since the scripts are written before anything goes, nothing
// goes, line 3 included, and the user is told. The copy no longer runs
// directly in the temporary folder, so it does not remove itself either.
TEST_F(FaultTableTest, TemporaryFolderGoneBeforeTheSecondStageLeavesTheFolders) {
    Installation inst = MakeInstallation("temp_gone_second_stage");
    WriteManifest(inst, ManifestFor(inst));
    std::string relocated = FreshTemp("second_stage");
    std::string copy = CopyProgram("uninstaller.exe", relocated, kRelocatedCopyName);
    ASSERT_FALSE(copy.empty());

    std::vector<Box> boxes = Run(Quoted(copy) + " " + Quoted(inst.programFolder), {BoxAction::kOk},
                                 WithTemp(JoinPath(relocated, "gone")));
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(Exists(JoinPath(inst.programFolder, "f0.txt")));
    EXPECT_TRUE(Exists(JoinPath(inst.secondFolder, "f0.txt")));
    // The scripts are written before anything goes: line 3 stays with the folders.
    EXPECT_TRUE(Exists(inst.singleFile)) << "the single file went though no script could be written";
    EXPECT_TRUE(Exists(inst.neighbour));
    ExpectNoSelfRemoval(copy);
    EXPECT_EQ(FolderEntries(relocated), (std::set<std::string>{kRelocatedCopyName}));
}

TEST_F(FaultTableTest, TemporaryFolderWithSpacesAndChineseCharactersIsUsedThroughout) {
    Installation inst = MakeInstallation("temp_chinese", "\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC", 300);
    WriteManifest(inst, ManifestFor(inst));
    // 临时 文件 乗: spaces, and a character whose second byte is 0x5C.
    std::string temp = FreshTemp("\xC1\xD9\xCA\xB1 \xCE\xC4\xBC\xFE \x81\x5C");

    // The batch scripts live while cmd removes a folder; note each one seen.
    std::atomic<bool> watching{true};
    std::set<std::string> seen;
    std::thread watcher([&] {
        while (watching) {
            for (const std::string& name : ScriptsIn(temp)) seen.insert(name);
            Sleep(1);
        }
    });
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk}, WithTemp(temp));
    watching = false;
    watcher.join();

    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectEverythingNamedRemoved(inst);
    EXPECT_FALSE(seen.empty()) << "no batch script was ever seen in the temporary folder";
    for (const std::string& name : seen) EXPECT_EQ(name.size(), 13 + std::strlen(kFolderScriptSuffix)) << name;
    EXPECT_TRUE(ScriptsIn(temp).empty()) << "a batch script did not delete itself";
    EXPECT_TRUE(ScriptsIn(TempFolder()).empty()) << "a batch script went to another folder";
    ExpectSelfRemoval(temp, kRelocatedCopyName);
    EXPECT_EQ(FolderEntries(temp), LeftBySelfRemoval(kRelocatedCopyName));
}

// ---- The program folder -----------------------------------------------------

enum class Odd { kReadOnly, kHidden, kOutsideTheCodePage, kRunningProgram, kBeyondMaxPath, kBeyondTheAnsiCalls };

// Removes `path` (in the \\?\ form) and everything in it with the wide calls,
// which reach what the fixture's ANSI calls cannot. The cases that need it
// hold no link.
void RemoveWideTree(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") RemoveWideTree(path + L"\\" + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

bool CreateWideFile(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

struct OddFileCase {
    const char* name;
    Odd odd;
    bool removable;  // else the removal could not finish, so nothing may go
};

void PrintTo(const OddFileCase& c, std::ostream* out) { *out << c.name; }

class OddFileTest : public FaultTableTest, public testing::WithParamInterface<OddFileCase> {
protected:
    // The fixture's own removal works through the ANSI calls, which cannot
    // reach entries beyond 260 bytes nor names the code page cannot spell:
    // those are removed here, before the case (a run that was cut short may
    // have left them) and after it.
    void SetUp() override {
        // Where MakeInstallation puts the program folder of this case.
        std::string programFolder =
            JoinPath(JoinPath(kInstallations, GetParam().name), "\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC");
        std::string sub = JoinPath(programFolder, kSubfolder);
        if (GetParam().odd == Odd::kBeyondMaxPath) {
            deepFolder_ = JoinPath(sub, std::string(150, 'd'));
            deepFile_ = JoinPath(deepFolder_, std::string(150, 'f') + ".txt");
        }
        if (GetParam().odd == Odd::kOutsideTheCodePage) {
            // 한, which code page 936 cannot spell: the ANSI listing shows '?'.
            unspellableFile_ = LongForm(sub) + L"\\\xD55C.txt";
        }
        if (GetParam().odd == Odd::kBeyondTheAnsiCalls) wideTree_ = LongForm(programFolder);
        RemoveUnreachableEntries();
        FaultTableTest::SetUp();
    }
    void TearDown() override { RemoveUnreachableEntries(); }

    void RemoveUnreachableEntries() {
        if (!deepFile_.empty()) {
            SetFileAttributesW(LongForm(deepFile_).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(LongForm(deepFile_).c_str());
            RemoveDirectoryW(LongForm(deepFolder_).c_str());
        }
        if (!unspellableFile_.empty()) DeleteFileW(unspellableFile_.c_str());
        if (!wideTree_.empty()) RemoveWideTree(wideTree_);
    }

    std::string deepFolder_, deepFile_;
    std::wstring unspellableFile_, wideTree_;
};

// One entry in the program folder that a plain removal may not get rid of.
// Either it all goes, or, when the removal could not finish, nothing does.
TEST_P(OddFileTest, EverythingGoesOrNothingDoes) {
    const OddFileCase& c = GetParam();
    Installation inst = MakeInstallation(c.name);
    ASSERT_FALSE(inst.root.empty()) << "an earlier run left something the fixture cannot remove";
    WriteManifest(inst, ManifestFor(inst));
    std::string sub = JoinPath(inst.programFolder, kSubfolder);
    std::string odd;
    Process program;
    switch (c.odd) {
        case Odd::kReadOnly:
            odd = JoinPath(sub, "readonly.txt");
            ASSERT_TRUE(PlantFile(odd, "read-only", FILE_ATTRIBUTE_READONLY));
            break;
        case Odd::kHidden:
            odd = JoinPath(sub, "hidden.txt");
            ASSERT_TRUE(PlantFile(odd, "hidden", FILE_ATTRIBUTE_HIDDEN));
            break;
        case Odd::kOutsideTheCodePage: {
            HANDLE handle = CreateFileW(unspellableFile_.c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, 0, nullptr);
            ASSERT_NE(handle, INVALID_HANDLE_VALUE);
            CloseHandle(handle);
            odd = JoinPath(sub, "?.txt");
            break;
        }
        case Odd::kRunningProgram:
            // The installed program itself is still running.
            odd = CopyProgram("sleeper.exe", inst.programFolder, "MyApp.exe");
            ASSERT_TRUE(program.Start(Quoted(odd) + " 600000"));
            break;
        case Odd::kBeyondMaxPath: {
            // Only the \\?\ form of the wide calls reaches a path this long.
            ASSERT_EQ(deepFolder_, JoinPath(sub, std::string(150, 'd')));
            ASSERT_GT(deepFile_.size(), 300u);
            ASSERT_TRUE(CreateDirectoryW(LongForm(deepFolder_).c_str(), nullptr));
            HANDLE handle = CreateFileW(LongForm(deepFile_).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, 0, nullptr);
            ASSERT_NE(handle, INVALID_HANDLE_VALUE);
            CloseHandle(handle);
            odd = deepFolder_;  // what the ANSI calls can still see of it
            break;
        }
        case Odd::kBeyondTheAnsiCalls: {
            // What a web application's dependency tree brings: a file at a
            // path of 300 characters, a Korean folder name, an emoji, and the
            // longest Chinese name the host's file system holds (85
            // characters: 255 bytes of UTF-8; 140 would be beyond the
            // 260-byte ANSI listing, but no name that long fits there).
            const std::wstring wideSub = LongForm(sub);
            const std::wstring deep = wideSub + L"\\" + std::wstring(150, L'd');
            ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
            const size_t length = deep.size() - 4 + 1;  // without "\\?\", with the backslash
            const std::wstring deepFile = deep + L"\\" + std::wstring(300 - length - 4, L'f') + L".txt";
            ASSERT_EQ(deepFile.size() - 4, 300u);
            ASSERT_TRUE(CreateWideFile(deepFile));
            const std::wstring korean = wideSub + L"\\\xD55C\xAD6D\xC5B4";  // 한국어
            ASSERT_TRUE(CreateDirectoryW(korean.c_str(), nullptr));
            ASSERT_TRUE(CreateWideFile(korean + L"\\\xD55C.txt"));
            ASSERT_TRUE(CreateWideFile(wideSub + L"\\\xD83D\xDE00.txt"));  // 😀
            ASSERT_TRUE(CreateWideFile(wideSub + L"\\" + std::wstring(85, L'\x6C49')));  // 汉…
            odd = JoinPath(sub, std::string(150, 'd'));
            break;
        }
    }
    ASSERT_FALSE(FilesMatching(odd).empty()) << odd;
    std::set<std::string> before = TreeBelow(inst.root);

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    program.Kill();

    if (c.removable) {
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
        ExpectEverythingNamedRemoved(inst);
    } else {
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
        EXPECT_EQ(TreeBelow(inst.root), before) << "something was removed";
    }
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OddFileTest,
    testing::Values(OddFileCase{"read_only_file", Odd::kReadOnly, true},
                    OddFileCase{"hidden_file", Odd::kHidden, true},
                    OddFileCase{"name_outside_the_code_page", Odd::kOutsideTheCodePage, true},
                    OddFileCase{"program_still_running", Odd::kRunningProgram, false},
                    OddFileCase{"file_beyond_max_path", Odd::kBeyondMaxPath, true},
                    OddFileCase{"names_beyond_the_ansi_calls", Odd::kBeyondTheAnsiCalls, true}),
    [](const testing::TestParamInfo<OddFileCase>& info) { return std::string(info.param.name); });

// The installed uninstaller is read-only, hidden and system. The system's
// copy keeps those attributes; the copy in the temporary folder must still be
// a plain file, or nothing could delete it there and every later first stage
// would fail on it.
TEST_F(FaultTableTest, ReadOnlyHiddenSystemUninstallerGivesAPlainCopy) {
    constexpr DWORD kOdd = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    Installation inst = MakeInstallation("read_only_uninstaller");
    WriteManifest(inst, ManifestFor(inst));
    std::string temp = FreshTemp("read_only_uninstaller");
    ASSERT_TRUE(SetFileAttributesA(inst.uninstaller.c_str(), kOdd));
    std::string copy = JoinPath(temp, kRelocatedCopyName);
    DWORD atConfirmation = INVALID_FILE_ATTRIBUTES;
    beforeAnswer_ = [&](const Box&) { atConfirmation = GetFileAttributesA(copy.c_str()); };

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kCancel}, WithTemp(temp));
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp")}));
    ASSERT_NE(atConfirmation, INVALID_FILE_ATTRIBUTES) << "no copy while the confirmation waited";
    EXPECT_EQ(atConfirmation & kOdd, 0u) << std::hex << "copy attributes 0x" << atConfirmation;
    EXPECT_EQ(GetFileAttributesA(inst.uninstaller.c_str()) & kOdd, kOdd) << "the installed one is left as it was";
    SetFileAttributesA(inst.uninstaller.c_str(), FILE_ATTRIBUTE_NORMAL);
    ExpectNothingRemoved(inst);
    ExpectSelfRemoval(temp, kRelocatedCopyName);
}

// Line 1 names an existing folder of about 300 characters, beyond the reach
// of the ANSI calls: the uninstaller can neither examine nor remove it, so it
// does not count it as gone.
class UnexaminableFolderTest : public FaultTableTest {
protected:
    void SetUp() override {
        const std::string root = JoinPath(kInstallations, "unexaminable_program_folder");
        outer_ = JoinPath(root, std::string(150, 'd'));
        deep_ = JoinPath(outer_, std::string(305 - outer_.size() - 1, 'e'));
        RemoveDeepEntries();  // left by a run that was cut short
        FaultTableTest::SetUp();
    }
    void TearDown() override { RemoveDeepEntries(); }
    void RemoveDeepEntries() {
        DeleteFileW(LongForm(JoinPath(deep_, "f.txt")).c_str());
        RemoveDirectoryW(LongForm(deep_).c_str());
        RemoveDirectoryW(LongForm(outer_).c_str());
    }
    bool DeepExists() { return GetFileAttributesW(LongForm(JoinPath(deep_, "f.txt")).c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::string outer_, deep_;
};

TEST_F(UnexaminableFolderTest, IsNotCountedAsGone) {
    Installation inst = MakeInstallation("unexaminable_program_folder");
    ASSERT_FALSE(inst.root.empty()) << "an earlier run left something the fixture cannot remove";
    ASSERT_EQ(outer_.rfind(inst.root, 0), 0u);
    ASSERT_TRUE(CreateDirectoryW(LongForm(outer_).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(LongForm(deep_).c_str(), nullptr));
    HANDLE file = CreateFileW(LongForm(JoinPath(deep_, "f.txt")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    ASSERT_GE(LongForm(deep_).size() - 4, 295u) << "characters";
    ASSERT_EQ(GetFileAttributesA(deep_.c_str()), INVALID_FILE_ATTRIBUTES) << "the ANSI calls reach it";
    WriteManifest(inst, deep_ + "\r\n" + inst.secondFolder + "\r\n" + inst.singleFile + "\r\nMyApp.exe\r\n");

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(DeepExists());
    EXPECT_FALSE(Exists(inst.secondFolder));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

// The uninstaller's own path at 259 bytes, and at 400 bytes (220 characters)
// in nested folders, far beyond 260 bytes: read whole, it still names the
// installation, however a shorter buffer would cut it. Each folder's name ends
// in 乗 (second byte 0x5C) right before its backslash.
struct LongPathCase {
    const char* name;
    size_t bytes;   // of the uninstaller's path
    int levels;     // folders of five pieces between the case's root and the program folder
};

void PrintTo(const LongPathCase& c, std::ostream* out) { *out << c.name; }

class LongInstallationTest : public FaultTableTest, public testing::WithParamInterface<LongPathCase> {};

TEST_P(LongInstallationTest, IsRemoved) {
    const LongPathCase& c = GetParam();
    const std::string piece = "\xB3\xA4\xC2\xB7\xBE\xB6 \x81\x5C";  // 长路径 乗
    std::string caseName = c.name;
    for (int i = 0; i < c.levels; ++i) {
        caseName += "\\";
        for (int k = 0; k < 5; ++k) caseName += piece;
    }
    const size_t length = c.bytes - JoinPath(kInstallations, caseName).size() - 1 - std::strlen("\\uninstaller.exe");
    std::string name(length % piece.size(), 'x');
    while (name.size() < length) name += piece;
    Installation inst = MakeInstallation(caseName, name, 4);
    ASSERT_EQ(inst.uninstaller.size(), c.bytes) << inst.uninstaller;
    WriteManifest(inst, ManifestFor(inst));

    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}),
              (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectEverythingNamedRemoved(inst);
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LongInstallationTest,
    testing::Values(LongPathCase{"long_path", 259, 0}, LongPathCase{"beyond_260_bytes", 400, 4}),
    [](const testing::TestParamInfo<LongPathCase>& info) { return std::string(info.param.name); });

// ---- The manifest -----------------------------------------------------------

// The installation's four lines, joined by `end`.
Bytes Lines(const Installation& inst, const std::string& end) {
    return inst.programFolder + end + inst.secondFolder + end + inst.singleFile + end + "MyApp.exe" + end;
}

// 1 MiB: the four lines, the fourth padded with spaces almost to the end,
// then a fifth line. A reader that stopped short of the end would accept it.
Bytes OneMebibyte(const Installation& inst) {
    Bytes tail = "\r\n" + inst.neighbour;
    Bytes bytes = inst.programFolder + "\r\n" + inst.secondFolder + "\r\n" + inst.singleFile + "\r\nMyApp.exe";
    bytes.append((1u << 20) - bytes.size() - tail.size(), ' ');
    return bytes + tail;
}

Bytes CrOnly(const Installation& inst) { return Lines(inst, "\r"); }

// What follows the zero byte would make a fifth and sixth line naming the
// neighbour: it must never be read.
Bytes ZeroByteThenMore(const Installation& inst) {
    return Lines(inst, "\r\n") + '\0' + inst.neighbour + "\r\n" + inst.neighbour + "\r\n";
}

// A lone lead byte at the end of line 1 pairs with the CR that follows.
Bytes LeadByteBeforeLineEnd(const Installation& inst) {
    return inst.programFolder + "\x81\r\n" + inst.secondFolder + "\r\n" + inst.singleFile + "\r\nMyApp.exe\r\n";
}

// 0x81 0x7F is no character of code page 936; Wine reads it as "?", which as
// a wildcard would match the real "录" of the second folder and the "." of the
// single file. Lines 2 and 3 so name nothing, and nothing real may go; line 2
// is refused for its text, so the run is not done.
Bytes NoCharacterWhereAWildcardWouldMatch(const Installation& inst) {
    std::string second = inst.secondFolder.substr(0, inst.secondFolder.size() - 2) + "\x81\x7F";
    std::string single = inst.singleFile;
    single.replace(single.size() - 4, 1, "\x81\x7F");
    return inst.programFolder + "\r\n" + second + "\r\n" + single + "\r\nMyApp.exe\r\n";
}

// A byte-order mark before the four real lines: its bytes begin line 1,
// which is then no full path.
Bytes ByteOrderMarkFirst(const Installation& inst) { return "\xEF\xBB\xBF" + Lines(inst, "\r\n"); }

// The four real lines in UTF-8: read as code page 936, each Chinese name is
// another path, one that exists in no spelling, and so counts as gone.
Bytes InUtf8(const Installation& inst) {
    const std::wstring wide = Widened(Lines(inst, "\r\n"));
    char utf8[4096];
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), utf8, sizeof utf8,
                                      nullptr, nullptr);
    return n > 0 ? Bytes(utf8, static_cast<size_t>(n)) : Bytes();
}

// What stays of what the four lines were meant to name.
enum class Left { kNothing, kSecondAndSingle, kProgramFolder, kEverything };

struct ManifestFaultCase {
    const char* name;
    Bytes (*manifest)(const Installation&);
    const Box* last;  // the box after the confirmation; nullptr: damaged
    Left left;
    int checkCode;    // the uninstall check's exit code where it is not the box's; -1: the box's
};

void PrintTo(const ManifestFaultCase& c, std::ostream* out) { *out << c.name; }

class ManifestFaultTest : public FaultTableTest, public testing::WithParamInterface<ManifestFaultCase> {};

TEST_P(ManifestFaultTest, GivesItsBoxAndRemovesOnlyWhatAValidManifestNames) {
    const ManifestFaultCase& c = GetParam();
    Installation inst = MakeInstallation(c.name);
    const Bytes manifest = c.manifest(inst);
    ASSERT_FALSE(manifest.empty());
    WriteManifest(inst, manifest);
    expectedCheckCode_ = c.checkCode;
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    ExpectCopyRemovedItself();
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    if (!c.last) {
        EXPECT_EQ(boxes, (std::vector<Box>{kDamagedBox}));
        ExpectNothingRemoved(inst);
        return;
    }
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), *c.last}));
    const bool programStays = c.left == Left::kProgramFolder || c.left == Left::kEverything;
    const bool secondAndSingleStay = c.left == Left::kSecondAndSingle || c.left == Left::kEverything;
    EXPECT_EQ(Exists(inst.programFolder), programStays);
    EXPECT_EQ(Exists(JoinPath(inst.secondFolder, "f0.txt")), secondAndSingleStay);
    EXPECT_EQ(Exists(inst.singleFile), secondAndSingleStay);
    ExpectNoScriptsLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ManifestFaultTest,
    testing::Values(ManifestFaultCase{"one_mebibyte", OneMebibyte, nullptr, Left::kEverything, -1},
                    ManifestFaultCase{"cr_only_line_ends", CrOnly, nullptr, Left::kEverything, -1},
                    ManifestFaultCase{"zero_byte_then_more_lines", ZeroByteThenMore, &kDoneBox, Left::kNothing, -1},
                    ManifestFaultCase{"lead_byte_before_line_end", LeadByteBeforeLineEnd, nullptr, Left::kEverything,
                                      -1},
                    ManifestFaultCase{"no_character_where_a_wildcard_would_match",
                                      NoCharacterWhereAWildcardWouldMatch, &kFailedBox, Left::kSecondAndSingle, -1},
                    // The program folder stays with the manifest and the uninstaller: the box says so.
                    ManifestFaultCase{"byte_order_mark", ByteOrderMarkFirst, &kFailedBox, Left::kProgramFolder, -1},
                    // Nothing named exists: everything stays, and the box says done. Only the
                    // check tells: its bytes look like UTF-8 and its lines name nothing.
                    ManifestFaultCase{"utf8", InUtf8, &kDoneBox, Left::kEverything, kExitDoubtful}),
    [](const testing::TestParamInfo<ManifestFaultCase>& info) { return std::string(info.param.name); });

// ---- Files left in the temporary folder -------------------------------------

enum class Earlier { kPlain, kHeldOpen, kReadOnly, kHidden };

struct EarlierCopyCase {
    const char* name;
    Earlier earlier;
};

void PrintTo(const EarlierCopyCase& c, std::ostream* out) { *out << c.name; }

class EarlierCopyTest : public FaultTableTest, public testing::WithParamInterface<EarlierCopyCase> {};

// "卸载.exe" is already in the temporary folder. A plain one is replaced by
// this uninstaller; one that is held open, read-only or hidden is not
// overwritten, and the first stage says so and stops.
TEST_P(EarlierCopyTest, IsReplacedOnlyWhenItCanBe) {
    const EarlierCopyCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("copy_") + c.name);
    WriteManifest(inst, ManifestFor(inst));
    std::string temp = FreshTemp(c.name);
    std::string earlier = JoinPath(temp, kRelocatedCopyName);
    const Bytes earlierBytes = "an earlier copy";
    DWORD attributes = c.earlier == Earlier::kReadOnly ? FILE_ATTRIBUTE_READONLY
                       : c.earlier == Earlier::kHidden ? FILE_ATTRIBUTE_HIDDEN
                                                       : FILE_ATTRIBUTE_NORMAL;
    ASSERT_TRUE(PlantFile(earlier, earlierBytes, attributes));
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.earlier == Earlier::kHeldOpen) {
        held = CreateFileA(earlier.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    Bytes program, atConfirmation;
    ASSERT_TRUE(ReadBytes(inst.uninstaller, &program));
    beforeAnswer_ = [&](const Box&) { ReadBytes(earlier, &atConfirmation); };

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kCancel}, WithTemp(temp));
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    ExpectNothingRemoved(inst);

    if (c.earlier == Earlier::kPlain) {
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp")}));
        EXPECT_TRUE(atConfirmation == program) << "the copy that ran is not this uninstaller";
        ExpectSelfRemoval(temp, kRelocatedCopyName);
        return;
    }
    EXPECT_EQ(boxes, (std::vector<Box>{kFailedBox}));
    Bytes now;
    ASSERT_TRUE(ReadBytes(earlier, &now));
    EXPECT_TRUE(now == earlierBytes) << "the earlier copy was overwritten";
    EXPECT_EQ(GetFileAttributesA(earlier.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(FolderEntries(temp), (std::set<std::string>{kRelocatedCopyName}));
    EXPECT_EQ(ShellOpenLog(), "") << "a script or a copy was started";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EarlierCopyTest,
    testing::Values(EarlierCopyCase{"plain", Earlier::kPlain},
                    EarlierCopyCase{"held_open", Earlier::kHeldOpen},
                    EarlierCopyCase{"read_only", Earlier::kReadOnly},
                    EarlierCopyCase{"hidden", Earlier::kHidden}),
    [](const testing::TestParamInfo<EarlierCopyCase>& info) { return std::string(info.param.name); });

// The unix form of a path of the prefix, for a host program that Wine starts
// (wine_get_unix_file_name: UTF-8, from the process heap).
std::wstring UnixPath(const std::string& path) {
    using GetUnixName = char*(CDECL*)(const wchar_t*);
    auto get = reinterpret_cast<GetUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    const std::wstring wide = Widened(path);
    if (!get || wide.empty()) return std::wstring();
    char* unix = get(wide.c_str());
    if (!unix) return std::wstring();
    wchar_t unixWide[MAX_PATH * 4];
    int n = MultiByteToWideChar(CP_UTF8, 0, unix, -1, unixWide, MAX_PATH * 4);
    HeapFree(GetProcessHeap(), 0, unix);
    return n > 0 ? std::wstring(unixWide) : std::wstring();
}

// A path as the planter takes it: unix for the host helper plant_names,
// Windows for name_planter.exe, its Windows form in the test kit.
std::wstring PlanterPath(const std::string& path) { return RunsFromKit() ? Widened(path) : UnixPath(path); }

// Starts the planter (staged beside the tests) with these arguments: under
// CTest the host helper plant_names, to which Wine hands them as UTF-8; a
// unix process has no Windows process object to wait for, so either
// planter reports through files.
bool StartPlanter(const std::vector<std::wstring>& arguments) {
    const char* planter = RunsFromKit() ? "name_planter.exe" : "plant_names";
    std::wstring line = L"\"" + Widened(BinPath(planter)) + L"\"";
    for (const std::wstring& argument : arguments) line += L" \"" + argument + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
    return true;
}

// While the confirmation waits, a hidden read-only batch script is planted
// under the name of every millisecond from then on, each one leaving a marker
// if it ever ran, and planting keeps ahead of the clock until the uninstaller
// has ended; the confirmation is answered once the first names are in place.
// None may run, and as no script of this run could be written, nothing goes,
// line 3 included, and the user is told.
TEST_F(FaultTableTest, PlantedBatchScriptsAreNeverRun) {
    // How far ahead of the clock the planted names reach. The host helper
    // plants a name in microseconds; the lead only has to cover a stall of
    // the helper on a busy machine.
    constexpr long long kLeadMs = 5000;
    // The names are planted while the confirmation waits, after any check.
    checkBeforeRun_ = false;
    Installation inst = MakeInstallation("planted_batch_scripts");
    WriteManifest(inst, ManifestFor(inst));
    std::string temp = FreshTemp("planted_batch_scripts");
    std::string control = JoinPath(inst.root, "planter");
    ASSERT_TRUE(CreateDirectoryA(control.c_str(), nullptr));
    std::string marker = JoinPath(inst.root, "planted-script-ran.txt");
    std::string command = JoinPath(inst.root, "planted.bat");
    ASSERT_TRUE(WriteBytes(command, "@echo planted> \"" + marker + "\"\r\n"));
    std::wstring plantIn = PlanterPath(temp), planterControl = PlanterPath(control);
    ASSERT_FALSE(plantIn.empty() || planterControl.empty()) << "no path for the planter";

    bool planting = false;
    long long answeredAt = 0, lastBoxAt = 0;
    beforeAnswer_ = [&](const Box& box) {
        lastBoxAt = LocalCalendarMs();
        if (!(box == AskBox("MyApp"))) {
            // The removals are over: more names would only slow Wine down in
            // the folder that the copy and its script still use.
            WriteBytes(JoinPath(control, "stop"), "");
            return;
        }
        planting = StartPlanter({L"plant", plantIn, PlanterPath(command), planterControl,
                                 std::to_wstring(LocalCalendarMs()), std::to_wstring(kLeadMs)});
        ASSERT_TRUE(planting) << "could not start plant_names";
        ASSERT_TRUE(WaitUntil([&] { return Exists(JoinPath(control, "ready")); }, kHungMs, 10))
            << "plant_names did not get ready";
        answeredAt = LocalCalendarMs();
    };

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk}, WithTemp(temp));
    ASSERT_TRUE(planting);
    WriteBytes(JoinPath(control, "stop"), "");
    Bytes done;
    ASSERT_TRUE(WaitUntil([&] { return ReadBytes(JoinPath(control, "done"), &done) && !done.empty(); }, kHungMs))
        << "plant_names did not finish";
    long long first = 0, count = 0, behindAt = 0;
    ASSERT_EQ(std::sscanf(done.c_str(), "%lld %lld %lld", &first, &count, &behindAt), 3) << done;
    // About the fixture, not the uninstaller: every name from the answer to
    // the last box was planted, so both removal scripts met a planted name.
    ASSERT_LE(first, answeredAt);
    // The kit's planter makes each name with Windows calls, which Wine slows
    // as the folder fills: where it could not keep ahead, the case could not
    // be set up on this system (under CTest the host helper plants).
    const bool plantedAhead = (behindAt == 0 || behindAt > lastBoxAt) && lastBoxAt < first + count;
    if (!plantedAhead && RunsFromKit()) {
        GTEST_SKIP() << "the planter, made of Windows calls, fell behind the clock at " << behindAt
                     << ", before the last box at " << lastBoxAt << ": this system makes files too slowly for the case";
    }
    ASSERT_TRUE(behindAt == 0 || behindAt > lastBoxAt)
        << "planting fell behind the clock at " << behindAt << ", before the last box at " << lastBoxAt;
    ASSERT_LT(lastBoxAt, first + count) << "the removals outlasted the planted names";
    DWORD attributes = GetFileAttributesA(JoinPath(temp, ScriptNameAt(answeredAt)).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));

    EXPECT_FALSE(Exists(marker)) << "a planted script ran";
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(Exists(JoinPath(inst.programFolder, "f0.txt")));
    EXPECT_TRUE(Exists(JoinPath(inst.secondFolder, "f0.txt")));
    EXPECT_TRUE(Exists(inst.singleFile)) << "the single file went though no script could be written";
    EXPECT_EQ(static_cast<long long>(ScriptsIn(temp).size()), count)
        << "a script was added or a planted one removed";
    ExpectSelfRemoval(temp, kRelocatedCopyName);

    // Thousands of names go faster from the host side, and only those.
    ASSERT_TRUE(StartPlanter({L"remove", plantIn, std::to_wstring(first), std::to_wstring(count), planterControl}));
    EXPECT_TRUE(WaitUntil([&] { return Exists(JoinPath(control, "removed")); }, kHungMs));
    EXPECT_TRUE(RemoveTree(temp));
}

// ---- A link inside a removed folder ---------------------------------------------

// The program folder holds a link (made from the host side: Wine cannot make
// one) that leads, through a second link, to a folder standing for the
// user's Documents, filled, inside drive C. The link's target is never
// touched: where the system removes a link as itself the link goes first and
// the rest with it; where it cannot (both Wines), the tree is left alone and
// nothing goes at all.
class LinkInsideTest : public FaultTableTest {
protected:
    void SetUp() override {
        root_ = JoinPath(kInstallations, "link_inside");
        control_ = JoinPath(kTestsRoot, "link-control");
        inner_ = JoinPath(JoinPath(JoinPath(root_, "\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC"), kSubfolder), "docs");
        second_ = JoinPath(root_, "second-link");
        RemoveLinks();  // left by a run that was cut short
        FaultTableTest::SetUp();
    }
    void TearDown() override { RemoveLinks(); }

    // Asks the host helper and waits for its answer in the control folder.
    bool Host(const std::vector<std::wstring>& arguments, const std::string& answer, Bytes* said = nullptr) {
        MakeFreshFolder("link-control");
        Bytes bytes;
        return StartPlanter(arguments) &&
               WaitUntil([&] { return ReadBytes(JoinPath(control_, answer), &bytes) && !bytes.empty(); }, kHungMs) &&
               (!said || (*said = bytes, true));
    }
    // Asked whether or not Wine sees them: a link whose target went reads as
    // missing, and the fixture's calls could not remove it. In the test kit
    // there is no host: the links are junctions made with Windows calls.
    void RemoveLinks() {
        for (const std::string& link : {inner_, second_}) {
            if (RunsFromKit()) {
                RemoveLinkItself(link);
            } else {
                Host({L"unlink", PlanterPath(link), PlanterPath(control_)}, "unlinked");
            }
        }
    }
    // Empty when made, else why not.
    std::string MakeLink(const std::string& link, const std::string& target) {
        if (RunsFromKit()) return MakeJunction(link, target);
        Bytes said;
        bool made = Host({L"link", PlanterPath(link), PlanterPath(target), PlanterPath("C:\\"), PlanterPath(control_)},
                         "linked", &said) &&
                    said == "0";
        return made ? std::string() : "the host helper could not link " + link;
    }

    std::string root_, control_, inner_, second_;
};

std::string FinalPathOf(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::string();
    char final[1024] = {};
    DWORD n = GetFinalPathNameByHandleA(handle, final, sizeof final, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    return n > 0 && n < sizeof final ? std::string(final, n) : std::string();
}

TEST_F(LinkInsideTest, NeverLeadsTheRemovalIntoItsTarget) {
    Installation inst = MakeInstallation("link_inside");
    ASSERT_FALSE(inst.root.empty()) << "an earlier run left something the fixture cannot remove";
    WriteManifest(inst, ManifestFor(inst));
    const std::string documents = MakeFreshFolder("documents-stand-in");
    FillFolder(documents, 6);
    for (const auto& link : {std::make_pair(second_, documents), std::make_pair(inner_, second_)}) {
        const std::string reason = MakeLink(link.first, link.second);
        // Only the kit's own links may be missing: what the machine lacks.
        if (!reason.empty() && RunsFromKit()) GTEST_SKIP() << reason;
        ASSERT_EQ(reason, "");
    }
    ASSERT_EQ(FinalPathOf(inner_), FinalPathOf(documents));
    ASSERT_EQ(FinalPathOf(documents).rfind("\\\\?\\C:\\", 0), 0u);
    ASSERT_NE(GetFileAttributesA(inner_.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    const std::set<std::string> documentsBefore = TreeBelow(documents);
    const std::set<std::string> before = TreeBelow(inst.root);

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(TreeBelow(documents), documentsBefore) << "the link's target was touched";
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    if (RemovesLinksAsThemselves()) {
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
        ExpectEverythingNamedRemoved(inst);
    } else {
        EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
        EXPECT_EQ(TreeBelow(inst.root), before) << "something was removed";
    }
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

// ---- The script host --------------------------------------------------------

// What keeps "tem.vbs" from running: no ".vbs" association, no VBScript
// engine, or the script host turned off by policy for the machine (the text
// "0") or for the user (the number 0).
enum class NoHost { kNoAssociation, kNoEngine, kOffForTheMachine, kOffForTheUser };

struct NoScriptHostCase {
    const char* name;
    NoHost missing;
    DWORD installedAttributes;  // of the installed uninstaller.exe
    bool plantedBatch;          // a hidden, read-only "tem.bat" with a foreign command waits there
};

void PrintTo(const NoScriptHostCase& c, std::ostream* out) { *out << c.name; }

class NoScriptHostTest : public FaultTableTest, public testing::WithParamInterface<NoScriptHostCase> {
protected:
    void TearDown() override {
        RestoreClassesDefaultValue();
        TurnScriptHostOnAgain();
    }
};

// No program is registered for ".vbs", the VBScript engine is not (an
// optional feature on current Windows), or a policy turns the script host
// off (the engine and the association are still there, and "tem.vbs" would
// only bring the host's error box): "tem.vbs" could not run, so the copy
// ends through a hidden batch script beside it instead, which deletes the
// copy and then itself. Under Wine that can be seen to its end (Wine's own
// host reads no such policy: the uninstaller's reading of it is what shows).
TEST_P(NoScriptHostTest, TheCopyIsRemovedByABatchScriptInstead) {
    const NoScriptHostCase& c = GetParam();
    Installation inst = MakeInstallation(std::string("no_host_") + c.name);
    WriteManifest(inst, ManifestFor(inst));
    std::string temp = FreshTemp(c.name);
    std::string copy = JoinPath(temp, kRelocatedCopyName);
    std::string batch = JoinPath(temp, kSelfRemovalBatchName);
    std::string marker = JoinPath(inst.root, "planted-batch-ran.txt");
    if (c.plantedBatch) {
        ASSERT_TRUE(PlantFile(batch, "@echo planted> \"" + marker + "\"\r\n",
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    }
    if (c.installedAttributes) {
        ASSERT_TRUE(SetFileAttributesA(inst.uninstaller.c_str(), c.installedAttributes));
    }
    switch (c.missing) {
        case NoHost::kNoAssociation:
            ASSERT_TRUE(RemoveClassesDefaultValue(".vbs"));
            break;
        case NoHost::kNoEngine:
            ASSERT_TRUE(RemoveClassesDefaultValue("VBScript\\CLSID"));
            break;
        case NoHost::kOffForTheMachine:
            ASSERT_TRUE(TurnScriptHostOff(HKEY_LOCAL_MACHINE, REG_SZ));
            break;
        case NoHost::kOffForTheUser:
            ASSERT_TRUE(TurnScriptHostOff(HKEY_CURRENT_USER, REG_DWORD));
            break;
    }

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kCancel}, WithTemp(temp));
    SetFileAttributesA(inst.uninstaller.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp")}));
    ExpectNothingRemoved(inst);
    // The script goes on trying for 30 s; the copy has ended long before.
    EXPECT_TRUE(WaitUntil([&] { return !Exists(copy); }, 40000)) << "the copy stayed";
    EXPECT_TRUE(WaitUntil([&] { return !Exists(batch); }, 40000)) << "the batch script stayed";
    EXPECT_EQ(FolderEntries(temp), std::set<std::string>{}) << "the copy or a script was left";
    EXPECT_EQ(ShellOpenLog(), "") << "the script host was asked to run tem.vbs";
    EXPECT_FALSE(Exists(marker)) << "the planted batch script ran";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NoScriptHostTest,
    testing::Values(NoScriptHostCase{"no_vbs_association", NoHost::kNoAssociation, 0, false},
                    NoScriptHostCase{"no_vbscript_engine", NoHost::kNoEngine, 0, false},
                    NoScriptHostCase{"read_only_uninstaller", NoHost::kNoAssociation,
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false},
                    NoScriptHostCase{"planted_batch_script", NoHost::kNoEngine, 0, true},
                    NoScriptHostCase{"host_off_for_the_machine", NoHost::kOffForTheMachine, 0, false},
                    NoScriptHostCase{"host_off_for_the_user", NoHost::kOffForTheUser, 0, true}),
    [](const testing::TestParamInfo<NoScriptHostCase>& info) { return std::string(info.param.name); });

// The shell starts the handler of ".vbs" and then reports a failure (the
// recording build passes the call on and reports a DDE failure): a script
// host may be running "tem.vbs" (Wine 10's is handed it and runs it through;
// Wine 8's is never handed it). The copy leaves the script, as it was
// written, to the batch script, which gives such a host its time before it
// deletes what is left: in the end nothing of the copy is there, and no host
// has shown an error box for a file it found gone.
TEST_F(FaultTableTest, ScriptHandedToTheShellThatReportsAFailureStaysForTheHost) {
    Installation inst = MakeInstallation("failure_after_start");
    ASSERT_FALSE(CopyProgram("uninstaller_recorded.exe", inst.programFolder, "uninstaller.exe").empty());
    WriteManifest(inst, ManifestFor(inst));
    const std::string temp = FreshTemp("failure_after_start");
    StartOptions options;
    options.environment = EnvironmentWith({{"TMP", temp}, {"TEMP", temp}, {"WINAPPS_SHELL_FAILS_AFTER_START", "1"}});

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk}, options);
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectEverythingNamedRemoved(inst);
    const std::string d = temp + "\\";
    EXPECT_EQ(ShellOpenLog(), d + kSelfRemovalScriptName + "\r\n");
    Bytes content;
    EXPECT_TRUE(ReadBytes(kShellOpenedCopy, &content)) << "the handler found no script";
    EXPECT_EQ(content, SelfRemovalScript(d, kRelocatedCopyName));
    // With no host taking them, the batch script waits 30 s, then deletes
    // the copy and the script; any box shown meanwhile is a host's error.
    std::vector<Box> later;
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (HWND box : FindMessageBoxes(BoxOwners{{}, {kRelocatedCopyName, kScriptHost}})) {
                MessageBoxView view;
                if (ReadMessageBox(box, &view)) later.push_back(Box{view.title, view.text, view.style});
                ActOnMessageBox(box, BoxAction::kOk);
                WaitForWindowGone(box, kHungMs);
            }
            return FolderEntries(temp).empty();
        },
        90000))
        << "left: " << testing::PrintToString(FolderEntries(temp));
    EXPECT_EQ(later, std::vector<Box>{}) << "a box after the last one";
}

// ---- The launcher's start script --------------------------------------------

const char kStartPage[] = "http://127.0.0.1:8088/win11.html";

// The launcher's recording build, named as installed: its shell call is
// noted whichever browser answers it (page_proof.h).
TEST(LauncherFaultTest, StartScriptThatFailsAtOnceStillGetsThePageOpenedOnce) {
    std::string folder = MakeFreshFolder("\xC6\xF4\xB6\xAF \xB9\xCA\xD5\xCF\\fails_at_once");  // 启动 故障
    ASSERT_FALSE(folder.empty());
    std::string launcher = CopyProgram("launcher_recorded.exe", folder, "launcher.exe");
    ASSERT_FALSE(launcher.empty());
    ASSERT_TRUE(WriteBytes(JoinPath(folder, "start.bat"), "@echo off\r\necho ran> ran.txt\r\nexit /b 1\r\n"));
    ASSERT_TRUE(ClearBrowserLog());
    ASSERT_TRUE(ClearLauncherCalls());
    PageServer server;

    Process process;
    long long started = EpochMs();
    ASSERT_TRUE(process.Start(Quoted(launcher)));
    ASSERT_TRUE(process.Wait(kHungMs)) << "the launcher did not end";
    EXPECT_EQ(process.exitCode(), 0u);

    const PageReached page = WaitForPage(kStartPage, &server, kHungMs);
    ASSERT_TRUE(page.reached) << "the page reached no browser" << (server.whyNot().empty() ? "" : ": " + server.whyNot());
    if (page.byRecorder) {
        EXPECT_EQ(page.visits, 1u) << "one visit of the start page";
    }
    const std::vector<LauncherCall> calls = ReadLauncherCalls();
    ASSERT_EQ(calls.size(), 1u) << "one shell call";
    EXPECT_EQ(calls[0].file, kStartPage);
    EXPECT_GE(calls[0].ms - started, 2950) << "opened before the pause";
    EXPECT_EQ(FolderEntries(folder), (std::set<std::string>{"launcher.exe", "ran.txt", "start.bat"}));
}

}  // namespace
