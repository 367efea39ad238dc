// kit_report.exe's own work on real folders, which the kit's runner leaves
// to it: a results folder that may be the user's loses only the kit's own
// files, the programs' copies lose the web's zone, and the Sandbox is not
// taken on the word of a variable.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform.h"

using namespace testsupport;

namespace {

constexpr DWORD kRefused = 2;
constexpr DWORD kSignsDisagree = 3;
constexpr char kMark[] = "winapps-kit-results.txt";
constexpr char kZone[] = ":Zone.Identifier";

RunResult KitReport(const std::string& arguments, const std::string& environment = std::string()) {
    StartOptions options;
    options.captureOutput = true;
    options.environment = environment;
    return RunAndWait("\"" + BinPath("kit_report.exe") + "\" " + arguments, kHungMs, options);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

class KitReportResultsTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = MakeFreshFolder("kit_report");
        ASSERT_FALSE(root_.empty());
        tests_ = JoinPath(root_, "tests.txt");
        ASSERT_TRUE(WriteBytes(tests_, "win_files_test\r\nfault_table_test\r\n"));
        // cmd's special characters and a character with a 0x5C second byte.
        results_ = JoinPath(root_, "results & ^ % ! \x81\x5C");
        ASSERT_TRUE(CreateDirectoryA(results_.c_str(), nullptr));
    }
    void TearDown() override { RemoveTree(root_); }

    void Put(const std::string& name) { ASSERT_TRUE(WriteBytes(JoinPath(results_, name), "x\r\n")); }
    bool Has(const std::string& name) const { return Exists(JoinPath(results_, name)); }
    RunResult Clean() { return KitReport("results " + Quoted(results_) + " " + Quoted(tests_)); }

    std::string root_, tests_, results_;
};

TEST_F(KitReportResultsTest, AMarkedFolderLosesTheKitsOwnFilesByNameAndKeepsTheRest) {
    for (const char* name : {kMark, "win_files_test.xml", "FAULT_TABLE_TEST.log", "summary.txt", "counts.txt",
                             "notes.xml", "my.log", "other_test.xml"}) {
        Put(name);
    }
    const RunResult run = Clean();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    for (const char* gone : {"win_files_test.xml", "FAULT_TABLE_TEST.log", "summary.txt", "counts.txt"}) {
        EXPECT_FALSE(Has(gone)) << gone;
    }
    for (const char* kept : {"notes.xml", "my.log", "other_test.xml", kMark}) EXPECT_TRUE(Has(kept)) << kept;
}

TEST_F(KitReportResultsTest, AnUnmarkedFolderThatHoldsFilesIsRefusedUntouched) {
    Put("notes.xml");
    Put("summary.txt");
    const RunResult run = Clean();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, kRefused);
    EXPECT_NE(run.output.find("is not the kit's"), std::string::npos) << run.output;
    EXPECT_TRUE(Has("notes.xml"));
    EXPECT_TRUE(Has("summary.txt"));
    EXPECT_FALSE(Has(kMark));
}

TEST_F(KitReportResultsTest, AMissingFolderIsMadeAndMarked) {
    results_ = JoinPath(results_, "new\\deeper");
    const RunResult run = Clean();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(Has(kMark));
}

class KitReportCopyTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = MakeFreshFolder("kit_copy");
        ASSERT_FALSE(root_.empty());
        from_ = JoinPath(root_, "from & %");
        to_ = JoinPath(root_, "to ^ !\\bin");
        ASSERT_TRUE(CreateDirectoryA(from_.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(JoinPath(from_, "a.exe"), "MZ program"));
        ASSERT_TRUE(WriteBytes(JoinPath(from_, "b.txt"), "text\r\n"));
    }
    void TearDown() override { RemoveTree(root_); }
    RunResult Copy() { return KitReport("copy " + Quoted(from_) + " " + Quoted(to_)); }

    std::string root_, from_, to_;
};

TEST_F(KitReportCopyTest, CopiesEveryFileIntoAFolderItMakes) {
    const RunResult run = Copy();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    Bytes bytes;
    EXPECT_TRUE(ReadBytes(JoinPath(to_, "a.exe"), &bytes));
    EXPECT_EQ(bytes, "MZ program");
    EXPECT_TRUE(ReadBytes(JoinPath(to_, "b.txt"), &bytes));
    EXPECT_EQ(bytes, "text\r\n");
    EXPECT_NE(run.output.find("2 files"), std::string::npos) << run.output;
}

// A kit extracted from a zip from the web: every file carries the zone.
TEST_F(KitReportCopyTest, TheCopiesLoseTheWebsZone) {
    if (WineMajorVersion() != 0) {
        GTEST_SKIP() << "Wine keeps no alternate data streams, so a file's zone stream cannot be written there";
    }
    const std::string program = JoinPath(from_, "a.exe");
    ASSERT_TRUE(WriteBytes(program + kZone, "[ZoneTransfer]\r\nZoneId=3\r\n"));
    // The control: the system's copy carries the stream along.
    const std::string control = JoinPath(root_, "control.exe");
    ASSERT_TRUE(CopyFileA(program.c_str(), control.c_str(), FALSE));
    ASSERT_TRUE(Exists(control + kZone)) << "the system's copy does not carry the stream: the case shows nothing";
    const RunResult run = Copy();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(Exists(JoinPath(to_, "a.exe")));
    EXPECT_FALSE(Exists(JoinPath(to_, "a.exe") + kZone)) << "the copy kept the zone";
    EXPECT_TRUE(Exists(program + kZone)) << "the kit's own file was changed";
    EXPECT_NE(run.output.find("taken off 1 copy"), std::string::npos) << run.output;
}

// USERNAME can be set by hand; the token's user cannot.
TEST(KitReportSandboxTest, AUserNameSetByHandIsNotTheSandbox) {
    char user[256] = {};
    DWORD size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    if (lstrcmpiA(user, "WDAGUtilityAccount") == 0) GTEST_SKIP() << "this runs in Windows Sandbox itself";
    const RunResult run = KitReport("sandbox C:\\winapps-kit", EnvironmentWith({{"USERNAME", "WDAGUtilityAccount"}}));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, kSignsDisagree) << run.output;
    EXPECT_NE(run.output.find(std::string("runs as \"") + user + "\""), std::string::npos) << run.output;
}

// The trust information a program's manifest (RT_MANIFEST, resource 1)
// asks for: the requestedExecutionLevel's level, "" for none, "no manifest"
// where it carries none, or why it cannot be read.
std::string RequestedLevel(const std::string& program) {
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return "cannot be loaded (error " + std::to_string(GetLastError()) + ")";
    std::string level = "no manifest";
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (bytes) {
        const std::string text(bytes, SizeofResource(module, found));
        const std::string key = "requestedExecutionLevel level=\"";
        const size_t at = text.find(key);
        level = at == std::string::npos ? "" : text.substr(at + key.size(), text.find('"', at + key.size()) - at - key.size());
    }
    FreeLibrary(module);
    return level;
}

// Named like installers, the uninstaller's test programs would be refused
// from a console that is not elevated (error 740) without a level asked
// for; every test program asks to run as its caller is. The control of the
// installer detection cases, sleeper.exe, must ask for nothing.
TEST(KitReportManifestTest, TheTestProgramsRunAsTheirCallerAndTheControlAsksForNothing) {
    char self[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    EXPECT_EQ(RequestedLevel(self), "asInvoker") << "this program";
    for (const char* program : {"kit_report.exe", "uninstaller_e2e_test.exe", "win_files_test.exe"}) {
        EXPECT_EQ(RequestedLevel(BinPath(program)), "asInvoker") << program;
    }
    EXPECT_EQ(RequestedLevel(BinPath("sleeper.exe")), "no manifest");
}

}  // namespace
