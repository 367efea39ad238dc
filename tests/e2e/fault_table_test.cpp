// The fault table of docs/reliability.md, end to end under Wine: each case
// puts one thing wrong in the world around the programs (the temporary
// folder, the program folder, the manifest, files left in the temporary
// folder, the start script) and checks which box comes, that nothing the
// manifest does not name is removed, that no planted command runs, and where
// every path ends. Cases of the same shape are rows of one table.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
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

class FaultTableTest : public UninstallerTest {
protected:
    void SetUp() override {
        UninstallerTest::SetUp();
        // Copies of earlier cases stay under Wine (its script host never
        // gets to delete them); this table checks that none is made.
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
// be written, so no folder goes, and the user is told.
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
    EXPECT_FALSE(Exists(inst.singleFile)) << "the single file needs no script and still goes";
    EXPECT_TRUE(Exists(inst.neighbour));
    ExpectSelfRemoval(relocated, kRelocatedCopyName);
    EXPECT_EQ(FolderEntries(relocated),
              (std::set<std::string>{kRelocatedCopyName, kSelfRemovalScriptName}));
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
    EXPECT_EQ(FolderEntries(temp), (std::set<std::string>{kRelocatedCopyName, kSelfRemovalScriptName}));
}

// ---- The program folder -----------------------------------------------------

enum class Odd { kReadOnly, kHidden, kOutsideTheCodePage, kRunningProgram, kBeyondMaxPath };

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
        std::string programFolder = JoinPath(
            JoinPath(kTestsRoot, "\xD0\xB6\xD4\xD8 \xB2\xE2\xCA\xD4 \x81\x5C\\" +
                                     std::string(GetParam().name)),
            "\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC");
        std::string sub = JoinPath(programFolder, kSubfolder);
        if (GetParam().odd == Odd::kBeyondMaxPath) {
            deepFolder_ = JoinPath(sub, std::string(150, 'd'));
            deepFile_ = JoinPath(deepFolder_, std::string(150, 'f') + ".txt");
        }
        if (GetParam().odd == Odd::kOutsideTheCodePage) {
            // 한, which code page 936 cannot spell: the ANSI listing shows '?'.
            unspellableFile_ = LongForm(sub) + L"\\\xD55C.txt";
        }
        RemoveUnreachableEntries();
        FaultTableTest::SetUp();
    }
    void TearDown() override { RemoveUnreachableEntries(); }

    static std::wstring LongForm(const std::string& path) {
        wchar_t wide[1024];
        int n = MultiByteToWideChar(CP_ACP, 0, ("\\\\?\\" + path).c_str(), -1, wide, 1024);
        return n > 0 ? std::wstring(wide) : std::wstring();
    }
    void RemoveUnreachableEntries() {
        if (!deepFile_.empty()) {
            SetFileAttributesW(LongForm(deepFile_).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(LongForm(deepFile_).c_str());
            RemoveDirectoryW(LongForm(deepFolder_).c_str());
        }
        if (!unspellableFile_.empty()) DeleteFileW(unspellableFile_.c_str());
    }

    std::string deepFolder_, deepFile_;
    std::wstring unspellableFile_;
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
            ASSERT_TRUE(program.Start(Quoted(odd) + " 60000"));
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
                    OddFileCase{"file_beyond_max_path", Odd::kBeyondMaxPath, false}),
    [](const testing::TestParamInfo<OddFileCase>& info) { return std::string(info.param.name); });

// The uninstaller's own path is 259 bytes, the longest that comes back whole
// from the system, and its folder's name ends in 乗 (second byte 0x5C) right
// before the last backslash.
TEST_F(FaultTableTest, InstallationAtTheLongestPathIsRemoved) {
    const std::string root =
        JoinPath(kTestsRoot, "\xD0\xB6\xD4\xD8 \xB2\xE2\xCA\xD4 \x81\x5C\\long_path");
    const std::string piece = "\xB3\xA4\xC2\xB7\xBE\xB6 \x81\x5C";  // 长路径 乗
    size_t length = 259 - root.size() - 1 - std::strlen("\\uninstaller.exe");
    std::string name(length % piece.size(), 'x');
    while (name.size() < length) name += piece;
    Installation inst = MakeInstallation("long_path", name, 4);
    ASSERT_EQ(inst.uninstaller.size(), 259u) << inst.uninstaller;
    WriteManifest(inst, ManifestFor(inst));

    EXPECT_EQ(Run(Quoted(inst.uninstaller), {BoxAction::kOk}),
              (std::vector<Box>{AskBox("MyApp"), kDoneBox}));
    ExpectEverythingNamedRemoved(inst);
    ExpectNoScriptsLeft();
    ExpectCopyRemovedItself();
}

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
// single file. Lines 2 and 3 so name nothing, and nothing real may go.
Bytes NoCharacterWhereAWildcardWouldMatch(const Installation& inst) {
    std::string second = inst.secondFolder.substr(0, inst.secondFolder.size() - 2) + "\x81\x7F";
    std::string single = inst.singleFile;
    single.replace(single.size() - 4, 1, "\x81\x7F");
    return inst.programFolder + "\r\n" + second + "\r\n" + single + "\r\nMyApp.exe\r\n";
}

struct ManifestFaultCase {
    const char* name;
    Bytes (*manifest)(const Installation&);
    const Box* last;           // the box after the confirmation; nullptr: damaged
    bool secondAndSingleStay;  // lines 2 and 3 name nothing the system can find
};

void PrintTo(const ManifestFaultCase& c, std::ostream* out) { *out << c.name; }

class ManifestFaultTest : public FaultTableTest, public testing::WithParamInterface<ManifestFaultCase> {};

TEST_P(ManifestFaultTest, GivesItsBoxAndRemovesOnlyWhatAValidManifestNames) {
    const ManifestFaultCase& c = GetParam();
    Installation inst = MakeInstallation(c.name);
    WriteManifest(inst, c.manifest(inst));
    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk});
    ExpectCopyRemovedItself();
    EXPECT_TRUE(Exists(JoinPath(inst.neighbour, "f0.txt")));
    if (!c.last) {
        EXPECT_EQ(boxes, (std::vector<Box>{kDamagedBox}));
        ExpectNothingRemoved(inst);
        return;
    }
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), *c.last}));
    EXPECT_FALSE(Exists(inst.programFolder));
    EXPECT_EQ(Exists(JoinPath(inst.secondFolder, "f0.txt")), c.secondAndSingleStay);
    EXPECT_EQ(Exists(inst.singleFile), c.secondAndSingleStay);
    ExpectNoScriptsLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ManifestFaultTest,
    testing::Values(ManifestFaultCase{"one_mebibyte", OneMebibyte, nullptr, false},
                    ManifestFaultCase{"cr_only_line_ends", CrOnly, nullptr, false},
                    ManifestFaultCase{"zero_byte_then_more_lines", ZeroByteThenMore, &kDoneBox, false},
                    ManifestFaultCase{"lead_byte_before_line_end", LeadByteBeforeLineEnd, nullptr, false},
                    ManifestFaultCase{"no_character_where_a_wildcard_would_match",
                                      NoCharacterWhereAWildcardWouldMatch, &kDoneBox, true}),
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

// While the confirmation waits, a hidden read-only batch script is planted
// under every name the removals could take in a few seconds' window, each one
// leaving a marker if it ever ran; the confirmation is answered when the
// window opens. None may run, and as no script of this run could be written,
// no folder goes and the user is told.
TEST_F(FaultTableTest, PlantedBatchScriptsAreNeverRun) {
    // Wine looks every new name up in the whole folder, so planting slows as
    // the folder fills: about 7 s for 5000 names. The window opens after that,
    // and the taskbar step before the removals takes a few seconds under Wine.
    constexpr long long kLeadMs = 9000;
    constexpr long long kWindowMs = 5000;
    Installation inst = MakeInstallation("planted_batch_scripts");
    WriteManifest(inst, ManifestFor(inst));
    std::string temp = FreshTemp("planted_batch_scripts");
    std::string marker = JoinPath(inst.root, "planted-script-ran.txt");
    const Bytes command = "@echo planted> \"" + marker + "\"\r\n";
    long long windowStart = 0, windowEnd = 0, plantedBy = 0, lastBoxAt = 0;
    size_t planted = 0;
    beforeAnswer_ = [&](const Box& box) {
        lastBoxAt = LocalCalendarMs();
        if (!(box == AskBox("MyApp"))) return;
        windowStart = LocalCalendarMs() + kLeadMs;
        windowEnd = windowStart + kWindowMs;
        for (long long ms = windowStart; ms < windowEnd; ++ms) {
            planted += PlantFile(JoinPath(temp, ScriptNameAt(ms)), command,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
        }
        plantedBy = LocalCalendarMs();
        while (LocalCalendarMs() < windowStart) Sleep(10);
    };

    std::vector<Box> boxes = Run(Quoted(inst.uninstaller), {BoxAction::kOk}, WithTemp(temp));
    ASSERT_EQ(planted, static_cast<size_t>(kWindowMs));
    // About the fixture, not the uninstaller: the confirmation is answered
    // once every name is in place, and the removals are over when the last
    // box comes; that must be before the names run out.
    ASSERT_LT(lastBoxAt, windowEnd) << "the removals outlasted the planted names (planting took "
                                    << plantedBy - (windowStart - kLeadMs)
                                    << " ms): the case shows nothing";

    EXPECT_FALSE(Exists(marker)) << "a planted script ran";
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox("MyApp"), kFailedBox}));
    EXPECT_TRUE(Exists(JoinPath(inst.programFolder, "f0.txt")));
    EXPECT_TRUE(Exists(JoinPath(inst.secondFolder, "f0.txt")));
    EXPECT_FALSE(Exists(inst.singleFile));
    EXPECT_EQ(ScriptsIn(temp).size(), planted) << "a script was added or a planted one removed";
    ExpectSelfRemoval(temp, kRelocatedCopyName);
    EXPECT_TRUE(RemoveTree(temp));
}

// ---- The launcher's start script --------------------------------------------

const char kStartPage[] = "http://127.0.0.1:8088/win11.html";
const std::string kBrowserLog = JoinPath(kTestsRoot, "browser.log");

TEST(LauncherFaultTest, StartScriptThatFailsAtOnceStillGetsThePageOpenedOnce) {
    std::string folder = MakeFreshFolder("\xC6\xF4\xB6\xAF \xB9\xCA\xD5\xCF\\fails_at_once");  // 启动 故障
    ASSERT_FALSE(folder.empty());
    std::string launcher = CopyProgram("launcher.exe", folder);
    ASSERT_FALSE(launcher.empty());
    ASSERT_TRUE(WriteBytes(JoinPath(folder, "start.bat"), "@echo off\r\necho ran> ran.txt\r\nexit /b 1\r\n"));
    ASSERT_TRUE(RemoveTree(kBrowserLog));

    Process process;
    long long started = EpochMs();
    ASSERT_TRUE(process.Start(Quoted(launcher)));
    ASSERT_TRUE(process.Wait(20000)) << "the launcher did not end";
    EXPECT_EQ(process.exitCode(), 0u);

    Bytes log;
    ASSERT_TRUE(WaitUntil([&] { return ReadBytes(kBrowserLog, &log) && !log.empty(); }, 15000, 50))
        << "the page was never opened";
    Sleep(500);  // a second visit would show by now
    ReadBytes(kBrowserLog, &log);
    size_t space = log.find(' ');
    ASSERT_NE(space, std::string::npos) << log;
    EXPECT_EQ(log.substr(space + 1), std::string(kStartPage) + "\n") << "one visit of the start page";
    EXPECT_GE(std::atoll(log.substr(0, space).c_str()) - started, 2950) << "opened before the pause";
    EXPECT_EQ(FolderEntries(folder), (std::set<std::string>{"launcher.exe", "ran.txt", "start.bat"}));
}

}  // namespace
