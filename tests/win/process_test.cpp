// The process layer under Wine: start-up as a real process sees it, the
// command line as the system hands it over, and starting, opening and
// pausing with the waits the programs rely on.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/files.h"
#include "fixture.h"
#include "import_swap.h"
#include "process/process.h"
#include "page_proof.h"

using namespace testsupport;

namespace {

constexpr DWORD kChildTimeoutMs = kHungMs;

// "运行 目录 乗" ends in 0x81 0x5C, so the byte before the real separator is
// a backslash too; "乗 程序.exe" holds one inside the executable name.
const std::string kRunFolderTrailing = "\xD4\xCB\xD0\xD0 \xC4\xBF\xC2\xBC \x81\x5C";
const std::string kRunFolder = "\xD4\xCB\xD0\xD0 \xC4\xBF\xC2\xBC";
const std::string kNameWithTrailByte = "\x81\x5C \xB3\xCC\xD0\xF2.exe";

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// report_process.exe's "key=value" lines; "arg" lines gathered in order.
struct Report {
    std::map<std::string, std::string> values;
    std::vector<std::string> arguments;
};

Report ParseReport(const Bytes& output) {
    Report report;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(at, end - at);
        size_t equals = line.find('=');
        if (equals != std::string::npos) {
            std::string key = line.substr(0, equals), value = line.substr(equals + 1);
            if (key == "arg") {
                report.arguments.push_back(value);
            } else {
                report.values[key] = value;
            }
        }
        at = end + 1;
    }
    return report;
}

// Runs `commandLine` from the tests' bin folder, so that a current
// directory equal to the program's own folder can only come from StartUp.
Report RunReport(const std::string& commandLine, const std::string& environment = std::string()) {
    StartOptions options;
    options.captureOutput = true;
    options.currentDirectory = kBinFolder;
    options.environment = environment;
    RunResult run = RunAndWait(commandLine, kChildTimeoutMs, options);
    EXPECT_TRUE(run.started) << commandLine;
    EXPECT_TRUE(run.ended) << commandLine;
    return ParseReport(run.output);
}

// --- Run directory, executable name and current directory after StartUp.

struct PlaceCase {
    const char* name;
    std::string folder;  // below C:\winapps-tests; empty: the drive root
    std::string exeName;
};

class StartUpTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(StartUpTest, SeesItsOwnFolderAndNameAndMovesThere) {
    const PlaceCase& c = GetParam();
    std::string folder, program, runDirectory, currentDirectory;
    if (c.folder.empty()) {
        // The one fixture outside C:\winapps-tests: a drive root is the case.
        runDirectory = "C:";
        currentDirectory = "C:\\";
        program = "C:\\" + c.exeName;
        ASSERT_TRUE(CopyFileA(BinPath("report_process.exe").c_str(), program.c_str(), FALSE));
    } else {
        folder = MakeFreshFolder(c.folder);
        ASSERT_FALSE(folder.empty());
        runDirectory = currentDirectory = folder;
        program = CopyProgram("report_process.exe", folder, c.exeName);
        ASSERT_FALSE(program.empty());
    }

    Report report = RunReport(Quote(program));
    EXPECT_EQ(ToHex(report.values["run"]), ToHex(runDirectory)) << report.values["run"];
    EXPECT_EQ(ToHex(report.values["exe"]), ToHex(c.exeName)) << report.values["exe"];
    EXPECT_EQ(ToHex(report.values["cwd"]), ToHex(currentDirectory)) << report.values["cwd"];

    if (c.folder.empty()) {
        DeleteFileA(program.c_str());
    } else {
        RemoveTree(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, StartUpTest,
    testing::Values(PlaceCase{"FolderEndingInTrailByteBackslash", kRunFolderTrailing, "report_process.exe"},
                    PlaceCase{"NameHoldingTrailByteBackslash", kRunFolder, kNameWithTrailByte},
                    PlaceCase{"DriveRoot", "", "winapps-report-root.exe"}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// --- GetArguments over the command line Wine hands to a real process.

TEST(GetArgumentsTest, CutsTheCommandLineTheProcessWasGiven) {
    std::string folder = MakeFreshFolder("\xB2\xCE\xCA\xFD \xC4\xBF\xC2\xBC");  // 参数 目录
    ASSERT_FALSE(folder.empty());
    std::string program = Quote(CopyProgram("report_process.exe", folder));
    // An installation folder "安装 乗": it holds a space, and its last byte
    // is the 0x5C second byte of 乗.
    const std::string installation = "C:\\winapps-tests\\\xB0\xB2\xD7\xB0 \x81\x5C";
    struct {
        const char* what;
        std::string arguments;
        std::vector<std::string> expected;
    } const cases[] = {
        {"quoted", " " + Quote(installation), {installation}},
        // A backslash escapes nothing, not even a closing quote.
        {"quoted, ending in a backslash", " " + Quote(installation + "\\"), {installation + "\\"}},
        {"unquoted", " " + installation, {"C:\\winapps-tests\\\xB0\xB2\xD7\xB0", "\x81\x5C"}},
        {"none", "", {}},
    };
    for (const auto& c : cases) {
        Report report = RunReport(program + c.arguments);
        ASSERT_EQ(report.arguments.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(ToHex(report.arguments[i]), ToHex(c.expected[i])) << c.what;
        }
    }
    RemoveTree(folder);
}

// --- RunProgram.

class RunProgramTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeFreshFolder("\xC5\xFA\xB4\xA6\xC0\xED \x81\x5C");  // 批处理 乗
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        for (DWORD id : FindProcesses("sleeper.exe")) {
            if (sleepersBefore_.count(id) == 0) KillProcess(id);
        }
        RemoveTree(folder_);
    }
    void NoteRunningSleepers() {
        for (DWORD id : FindProcesses("sleeper.exe")) sleepersBefore_[id] = true;
    }
    std::vector<DWORD> NewSleepers() {
        std::vector<DWORD> ids;
        for (DWORD id : FindProcesses("sleeper.exe")) {
            if (sleepersBefore_.count(id) == 0) ids.push_back(id);
        }
        return ids;
    }

    std::string folder_;
    std::map<DWORD, bool> sleepersBefore_;
};

TEST_F(RunProgramTest, WaitBlocksUntilTheProgramHasEnded) {
    std::string marker = JoinPath(folder_, "slept.txt");
    DWORD start = GetTickCount();
    EXPECT_TRUE(RunProgram(Quote(BinPath("sleeper.exe")) + " 1500 " + Quote(marker), true));
    EXPECT_GE(GetTickCount() - start, 1400u);
    EXPECT_TRUE(Exists(marker)) << "returned before the program ended";
}

// What RunProgram's idle wait got from the system: "at once" means the
// system did not run the wait to its timeout, whatever the clock says on a
// busy machine.
using WaitForInputIdleFn = DWORD(WINAPI*)(HANDLE, DWORD);
WaitForInputIdleFn gRealWaitForInputIdle = nullptr;
std::vector<std::pair<DWORD, DWORD>> gIdleWaits;  // timeout, result

DWORD WINAPI RecordWaitForInputIdle(HANDLE process, DWORD timeoutMs) {
    DWORD result = gRealWaitForInputIdle(process, timeoutMs);
    gIdleWaits.emplace_back(timeoutMs, result);
    return result;
}

TEST_F(RunProgramTest, WithoutWaitABatchScriptReturnsAtOnceAndKeepsRunning) {
    std::string marker = JoinPath(folder_, "slept.txt");
    std::string script = JoinPath(folder_, "keep running.bat");
    ASSERT_TRUE(WriteBytes(script, "@echo off\r\n" + Quote(BinPath("sleeper.exe")) + " 120000 " +
                                       Quote(marker) + "\r\n"));
    NoteRunningSleepers();
    gRealWaitForInputIdle = reinterpret_cast<WaitForInputIdleFn>(
        SwapImport("user32.dll", "WaitForInputIdle", reinterpret_cast<void*>(RecordWaitForInputIdle)));
    ASSERT_NE(gRealWaitForInputIdle, nullptr) << "WaitForInputIdle is not imported by name";
    gIdleWaits.clear();
    bool started = RunProgram(Quote(script), false);
    SwapImport("user32.dll", "WaitForInputIdle", reinterpret_cast<void*>(gRealWaitForInputIdle));

    EXPECT_TRUE(started);
    // The idle wait fails for a console process instead of taking 1000 ms.
    ASSERT_EQ(gIdleWaits.size(), 1u);
    EXPECT_EQ(gIdleWaits[0].first, 1000u);
    EXPECT_NE(gIdleWaits[0].second, static_cast<DWORD>(WAIT_TIMEOUT)) << "the idle wait ran to its timeout";
    EXPECT_TRUE(WaitUntil([&] { return !NewSleepers().empty(); }, kHungMs)) << "the script did not run";
    EXPECT_FALSE(Exists(marker));
}

TEST_F(RunProgramTest, NameOfNoExistingFileFails) {
    const std::string lines[] = {
        Quote(JoinPath(folder_, "missing.exe")) + " 1",
        Quote(JoinPath(folder_, "missing.bat")),
        "winapps-no-such-program",
    };
    for (const std::string& line : lines) {
        EXPECT_FALSE(RunProgram(line, true)) << line;
    }
}

struct ShowCase {
    const char* name;
    bool given;
    ShowMode mode;
    WORD expectedCommand;
};

class RunProgramShowTest : public RunProgramTest, public testing::WithParamInterface<ShowCase> {};

TEST_P(RunProgramShowTest, ChildSeesTheShowCommand) {
    const ShowCase& c = GetParam();
    std::string reportFile = JoinPath(folder_, "report.txt");
    // RunProgram hands no handles down, so the child writes a file instead.
    ASSERT_TRUE(SetEnvironmentVariableA("WINAPPS_REPORT", reportFile.c_str()));
    std::string line = Quote(BinPath("report_process.exe"));
    bool ran = c.given ? RunProgram(line, true, c.mode) : RunProgram(line, true);
    SetEnvironmentVariableA("WINAPPS_REPORT", nullptr);
    ASSERT_TRUE(ran);
    Bytes bytes;
    ASSERT_TRUE(ReadBytes(reportFile, &bytes));
    std::string show = ParseReport(bytes).values["show"];
    unsigned long flags = 0;
    unsigned command = 99;
    ASSERT_EQ(std::sscanf(show.c_str(), "%lx %u", &flags, &command), 2) << show;
    EXPECT_TRUE(flags & STARTF_USESHOWWINDOW) << show;
    EXPECT_EQ(command, c.expectedCommand);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunProgramShowTest,
    testing::Values(ShowCase{"Default", false, 0, SW_SHOWNORMAL},
                    ShowCase{"Hidden", true, kShowHidden, SW_HIDE},
                    ShowCase{"MinimizedNotActivated", true, 6, SW_MINIMIZE}),
    [](const testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

// --- RunBatchScript: what reaches CreateProcessA (the test program's import
// of it is redirected to a recorder), and the script run through it.

std::string OrNone(const char* text) { return text ? text : "<none>"; }

using CreateProcessAFn = BOOL(WINAPI*)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                       LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);

struct ProcessCall {
    std::string application, commandLine;
    BOOL inheritsHandles;
    DWORD creationFlags, startupFlags;
    WORD show;
};

CreateProcessAFn gRealCreateProcessA = nullptr;
std::vector<ProcessCall> gProcessCalls;

BOOL WINAPI RecordCreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                                 LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD flags,
                                 LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                                 LPPROCESS_INFORMATION information) {
    gProcessCalls.push_back({OrNone(application), OrNone(commandLine), inheritHandles, flags, startup->dwFlags,
                             startup->wShowWindow});
    return gRealCreateProcessA(application, commandLine, processSecurity, threadSecurity, inheritHandles, flags,
                               environment, directory, startup, information);
}

std::string SystemFolder() {
    char folder[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryA(folder, sizeof folder);
    return std::string(folder, n);
}

// The system folder's cmd.exe, named as the program, runs the script by its
// quoted path under the interpreter's defaults, without a console; a path
// holding ! ^ & ( ) and spaces is run as it is named, and "!x!" stays
// as written.
TEST_F(RunProgramTest, BatchScriptRunsThroughTheSystemInterpreterUnderItsDefaults) {
    std::string folder = JoinPath(folder_, "a&b ^!x! (1)");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::string script = JoinPath(folder, "\xBD\xC5\xB1\xBE.bat");  // 脚本.bat
    std::string marker = JoinPath(folder_, "ran.txt");
    std::string later = JoinPath(folder_, "slept.txt");
    ASSERT_TRUE(WriteBytes(script, "@echo off\r\nset x=1\r\n>\"" + marker + "\" echo [!x!] \"%~f0\"\r\n"));
    std::string keepsRunning = JoinPath(folder, "keep running.bat");
    ASSERT_TRUE(WriteBytes(keepsRunning, "@\"" + BinPath("sleeper.exe") + "\" 120000 \"" + later + "\"\r\n"));
    NoteRunningSleepers();

    gRealCreateProcessA = reinterpret_cast<CreateProcessAFn>(
        SwapImport("kernel32.dll", "CreateProcessA", reinterpret_cast<void*>(RecordCreateProcessA)));
    ASSERT_NE(gRealCreateProcessA, nullptr) << "CreateProcessA is not imported by name";
    gProcessCalls.clear();
    bool waited = RunBatchScript(script, true);
    bool started = RunBatchScript(keepsRunning, false);
    SwapImport("kernel32.dll", "CreateProcessA", reinterpret_cast<void*>(gRealCreateProcessA));

    EXPECT_TRUE(waited);
    EXPECT_TRUE(started);
    const std::string interpreter = SystemFolder() + "\\cmd.exe";
    ASSERT_EQ(gProcessCalls.size(), 2u);
    const std::string scripts[] = {script, keepsRunning};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ProcessCall& call = gProcessCalls[i];
        EXPECT_EQ(call.application, interpreter);
        EXPECT_EQ(call.commandLine, Quote(interpreter) + " /d /e:on /v:off /c \"" + Quote(scripts[i]) + "\"");
        EXPECT_FALSE(call.inheritsHandles);
        EXPECT_EQ(call.creationFlags, static_cast<DWORD>(CREATE_NO_WINDOW)) << std::hex << call.creationFlags;
        EXPECT_TRUE(call.startupFlags & STARTF_USESHOWWINDOW);
        EXPECT_EQ(call.show, SW_HIDE);
    }
    // The waited script had ended; the other one runs on.
    Bytes ran;
    EXPECT_TRUE(ReadBytes(marker, &ran));
    EXPECT_EQ(ran, "[!x!] " + Quote(script) + "\r\n");
    EXPECT_TRUE(WaitUntil([&] { return !NewSleepers().empty(); }, kHungMs)) << "the second script did not run";
    EXPECT_FALSE(Exists(later));
}

// --- ShellOpen.

TEST(ShellOpenTest, FailsOnlyForAMissingFile) {
    std::string folder = MakeFreshFolder("\xCD\xE2\xBF\xC7 \xB4\xF2\xBF\xAA");  // 外壳 打开
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(ShellOpen(JoinPath(folder, "missing.txt"), nullptr, 0));
    // The shell finds no program for this one (its result 31): still true.
    std::string unassociated = JoinPath(folder, "data.winapps-none");
    ASSERT_TRUE(WriteBytes(unassociated, "x"));
    EXPECT_TRUE(ShellOpen(unassociated, nullptr, 0));

    // An existing program, opened from another folder: it gets the
    // parameters and, with no working directory given, ours.
    std::string programFolder = JoinPath(folder, "bin");
    ASSERT_TRUE(CreateDirectoryA(programFolder.c_str(), nullptr));
    std::string program = CopyProgram("record_start.exe", programFolder);
    std::string record = JoinPath(folder, "opened.txt");
    char previous[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    AnsiText parameters = Quote(record);
    bool opened = ShellOpen(program, &parameters, 0);
    ASSERT_TRUE(SetCurrentDirectoryA(previous));
    EXPECT_TRUE(opened);
    Bytes recorded;
    EXPECT_TRUE(WaitUntil([&] { return ReadBytes(record, &recorded) && !recorded.empty(); }, kHungMs));
    EXPECT_NE(recorded.find("\n" + folder + "\n"), std::string::npos) << recorded;
    // Its current directory keeps the folder from being removed until it ends.
    WaitUntil([] { return FindProcesses("record_start.exe").empty(); }, kHungMs);
    RemoveTree(folder);
}

// Seen in the recording browser's log (under Wine, or where the kit's
// handler is the user's choice), or in the request of the user's own browser
// for the page, which the case serves (page_proof.h).
TEST(ShellOpenTest, AnAddressReachesTheBrowser) {
    ASSERT_TRUE(ClearBrowserLog());
    PageServer server;
    std::string address =
        "http://127.0.0.1:8088/shell-open-" + std::to_string(EpochMs()) + ".html";
    EXPECT_TRUE(ShellOpen(address, nullptr, 0));
    const PageReached page = WaitForPage(address, &server, kHungMs);
    EXPECT_TRUE(page.reached) << "no browser was given " << address
                              << (server.whyNot().empty() ? "" : ": " + server.whyNot());
    if (page.byRecorder) {
        EXPECT_EQ(page.visits, 1u);
    }
}

// --- What ShellOpen hands to the shell: the test program's import of
// ShellExecuteExA is redirected to a recorder that notes each call, and the
// thread's COM apartment at that moment, and passes it on. Wine carries out
// every verb synchronously, so the mask is what can be seen of the hand-off.

using ShellExecuteExAFn = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);

struct ShellCall {
    ULONG mask;
    std::string verb, file, parameters, directory;
    int show;
    bool inApartment;  // COM initialised single-threaded on the calling thread
};

ShellExecuteExAFn gRealShellExecuteExA = nullptr;
std::vector<ShellCall> gShellCalls;

// S_FALSE: this thread already has a single-threaded apartment.
bool InSingleThreadedApartment() {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result)) CoUninitialize();
    return result == S_FALSE;
}

BOOL WINAPI RecordShellExecuteExA(SHELLEXECUTEINFOA* info) {
    gShellCalls.push_back({info->fMask, OrNone(info->lpVerb), OrNone(info->lpFile),
                           OrNone(info->lpParameters), OrNone(info->lpDirectory), info->nShow,
                           InSingleThreadedApartment()});
    return gRealShellExecuteExA(info);
}

class ShellCallTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        gRealShellExecuteExA = reinterpret_cast<ShellExecuteExAFn>(SwapImport(
            "shell32.dll", "ShellExecuteExA", reinterpret_cast<void*>(RecordShellExecuteExA)));
    }
    static void TearDownTestSuite() {
        if (gRealShellExecuteExA) {
            SwapImport("shell32.dll", "ShellExecuteExA", reinterpret_cast<void*>(gRealShellExecuteExA));
        }
    }
    void SetUp() override {
        ASSERT_NE(gRealShellExecuteExA, nullptr) << "ShellExecuteExA is not imported by name";
        gShellCalls.clear();
        folder_ = MakeFreshFolder("\xCD\xE2\xBF\xC7 \xBA\xF4\xBD\xD0");  // 外壳 呼叫
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        WaitUntil([] { return FindProcesses("record_start.exe").empty(); }, 5000);
        RemoveTree(folder_);
    }
    std::string folder_;
};

// Synchronous, without the system's own error boxes, inside a
// single-threaded apartment that is left again afterwards; the rest as
// ShellExecuteA had it.
TEST_F(ShellCallTest, OpenIsSynchronousWithoutErrorBoxesInsideAnApartment) {
    constexpr ULONG kMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    std::string program = CopyProgram("record_start.exe", folder_);
    AnsiText parameters = Quote(JoinPath(folder_, "opened.txt"));
    EXPECT_TRUE(ShellOpen(program, &parameters, 0));
    EXPECT_EQ(ShellOpenChecked(program, nullptr, 1), ShellStart::kCarriedOut);
    // A working folder given is handed over as it is; none is the empty text.
    // Where the user's own browser opens the address, it gets a page that
    // closes itself.
    PageServer server;
    const AnsiText system = GetSystemFolder();
    ASSERT_FALSE(system.empty());
    ASSERT_TRUE(ClearBrowserLog());
    const char page[] = "http://127.0.0.1:8088/shell-call.html";
    EXPECT_TRUE(ShellOpenIn(page, nullptr, 2, system));
    // The server stays until the browser has asked for the page, or the
    // browser is left with an error tab.
    EXPECT_TRUE(WaitForPage(page, &server, kHungMs).reached) << "the page reached no browser";
    ASSERT_EQ(gShellCalls.size(), 3u);
    const ShellCall expected[] = {
        {kMask, "open", program, parameters, "", SW_SHOWNORMAL, true},
        {kMask, "open", program, "<none>", "", SW_HIDE, true},
        {kMask, "open", "http://127.0.0.1:8088/shell-call.html", "<none>", system, SW_SHOWMINNOACTIVE, true},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ShellCall& call = gShellCalls[i];
        EXPECT_EQ(call.mask, expected[i].mask) << std::hex << "mask 0x" << call.mask;
        EXPECT_EQ(call.verb, expected[i].verb);
        EXPECT_EQ(call.file, expected[i].file);
        EXPECT_EQ(call.parameters, expected[i].parameters);
        EXPECT_EQ(call.directory, expected[i].directory);
        EXPECT_EQ(call.show, expected[i].show);
        EXPECT_TRUE(call.inApartment) << "COM was not initialised around the call";
    }
    EXPECT_FALSE(InSingleThreadedApartment()) << "the apartment was not left after the call";
}

// ShellOpen fails only for a missing file; the checked call also for a type
// that no program is registered for, and says that nothing was started.
TEST_F(ShellCallTest, CheckedOpenAlsoFailsWithoutAProgramForTheType) {
    std::string missing = JoinPath(folder_, "missing.txt");
    std::string unassociated = JoinPath(folder_, "data.winapps-none");
    ASSERT_TRUE(WriteBytes(unassociated, "x"));
    EXPECT_FALSE(ShellOpen(missing, nullptr, 0));
    EXPECT_EQ(ShellOpenChecked(missing, nullptr, 0), ShellStart::kNothingStarted);
    EXPECT_TRUE(ShellOpen(unassociated, nullptr, 0));
    EXPECT_EQ(ShellOpenChecked(unassociated, nullptr, 0), ShellStart::kNothingStarted);
    EXPECT_EQ(gShellCalls.size(), 4u);
}

// --- SleepMs.

TEST(SleepMsTest, NegativeCountReturnsAtOnce) {
    // On a detached thread: a count taken as unsigned would sleep for weeks.
    auto returned = std::make_shared<std::promise<void>>();
    std::future<void> done = returned->get_future();
    std::thread([returned] {
        SleepMs(-5);
        returned->set_value();
    }).detach();
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(700)), std::future_status::ready);
}

// --- Temporary directory.

TEST(TempDirectoryTest, EndsInABackslashAndExists) {
    for (const AnsiText& temp : {GetTempDirectory(), GetTempDirectoryForCopy()}) {
        ASSERT_FALSE(temp.empty());
        EXPECT_EQ(temp.back(), '\\') << temp;
        EXPECT_TRUE(IsDirectory(temp)) << temp;
    }
    EXPECT_EQ(GetTempDirectory(), GetTempDirectoryForCopy());
}

TEST(TempDirectoryTest, OverLongTempPathGivesEmptyTexts) {
    std::string temp = std::string(kTestsRoot) + "\\" + std::string(300, 'a');
    Report report = RunReport(Quote(BinPath("report_process.exe")), EnvironmentWithTemp(temp));
    ASSERT_EQ(report.values.count("temp"), 1u);
    EXPECT_EQ(report.values["temp"], "");
    EXPECT_EQ(report.values["tempcopy"], "");
}

TEST(TempDirectoryTest, ForCopyReadsUpTo260Bytes) {
    // 257 bytes: too long for a 255-byte read, fits in 260 with the backslash.
    std::string temp = std::string(kTestsRoot) + "\\";
    temp += std::string(257 - temp.size(), 'b');
    Report report = RunReport(Quote(BinPath("report_process.exe")), EnvironmentWithTemp(temp));
    EXPECT_EQ(report.values["tempcopy"], temp + "\\");
}

}  // namespace
