// The launcher end to end: installed in a folder whose path holds spaces and
// a character with a 0x5C second byte, it starts its own start.bat there
// without waiting for it, opens the start page about three seconds later, in
// a browser that does not run in the installation folder, and ends while the
// script still runs. The cases run the launcher's recording build, which
// notes its shell call (address, working folder, time); that the address
// reached a browser is seen in the recording browser's log or, where the
// user's own browser answers, in its request for the page (page_proof.h).
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "page_proof.h"

using namespace testsupport;

namespace {

const char kStartPage[] = "http://127.0.0.1:8088/win11.html";
const std::string kRoot = "launcher-e2e";
constexpr DWORD kLauncherTimeoutMs = kHungMs;
// A page opened this long after the start means the launcher did not pause
// three seconds but hung; the bound is generous, as a busy machine is slow.
constexpr long long kLatestPageMs = 60000;

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::string SystemFolder() {
    char folder[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryA(folder, sizeof folder);
    return n > 0 && n < sizeof folder ? std::string(folder, n) : std::string();
}

class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = MakeFreshFolder(kRoot);
        ASSERT_FALSE(root_.empty());
        ASSERT_TRUE(ClearBrowserLog());
        ASSERT_TRUE(ClearLauncherCalls());
        for (DWORD id : FindProcesses("sleeper.exe")) sleepersBefore_.insert(id);
    }
    void TearDown() override {
        for (DWORD id : NewSleepers()) KillProcess(id);
        RemoveTree(root_);
    }
    std::vector<DWORD> NewSleepers() const {
        std::vector<DWORD> ids;
        for (DWORD id : FindProcesses("sleeper.exe")) {
            if (!sleepersBefore_.count(id)) ids.push_back(id);
        }
        return ids;
    }
    // A fresh installation folder below the root holding the launcher (its
    // recording build, named as installed).
    std::string Install(const std::string& name) {
        std::string folder = MakeFreshFolder(kRoot + "\\" + name);
        EXPECT_FALSE(folder.empty());
        launcher_ = CopyProgram("launcher_recorded.exe", folder, "launcher.exe");
        EXPECT_FALSE(launcher_.empty());
        return folder;
    }

    // The one shell call of the launcher started at `launched` from
    // `folder`: the start page, handed over from the system folder, at
    // least three seconds after the start; and the page reached a browser
    // once, which did not run in the installation folder.
    void ExpectThePageOpenedOnce(long long launched, const std::string& folder) {
        const PageReached page = WaitForPage(kStartPage, &server_, kHungMs);
        const std::vector<LauncherCall> calls = ReadLauncherCalls();
        EXPECT_EQ(calls.size(), 1u) << "shell calls of the launcher";
        if (calls.empty()) return;
        const LauncherCall& call = calls[0];
        EXPECT_EQ(call.function, "ShellExecuteExA");
        EXPECT_EQ(call.file, kStartPage);
        EXPECT_EQ(call.folder, SystemFolder()) << "the browser's working folder";
        // The pause runs from the moment the launcher started the script,
        // which is after `launched`. When the script itself got to run
        // depends on how busy the machine is, so only the launch is a
        // measure here.
        const long long pause = call.ms - launched;
        EXPECT_GE(pause, 2950) << "page opened " << pause << " ms after the launcher started";
        EXPECT_LE(pause, kLatestPageMs) << "page opened " << pause << " ms after the launcher started";

        EXPECT_TRUE(page.reached) << "the address reached no browser: the recorder has no visit of it, and "
                                  << (server_.whyNot().empty() ? "no browser asked for the page"
                                                               : "the page was not served: " + server_.whyNot());
        if (page.byRecorder) {
            EXPECT_EQ(page.visits, 1u) << "visits of the start page";
            EXPECT_FALSE(IsRecordedFolder(page.visit.folder, folder))
                << "the browser runs in the installation folder: " << page.visit.folder;
            EXPECT_TRUE(IsRecordedFolder(page.visit.folder, SystemFolder()))
                << "the browser's current folder: " << page.visit.folder;
        }
    }

    PageServer server_;
    std::string root_, launcher_;
    std::set<DWORD> sleepersBefore_;
};

TEST_F(LauncherTest, StartsItsScriptOpensThePageAfterThreeSecondsAndEndsFirst) {
    const std::string name = "\xC6\xF4\xB6\xAF \xB2\xE2\xCA\xD4 \x81\x5C";  // 启动 测试 乗
    std::string folder = Install(name);
    ASSERT_FALSE(launcher_.empty());
    // Were the script's path not quoted, the system would take the first
    // word for a program: "启动.exe" beside the folder would then record
    // into a file "测试" in the current directory.
    ASSERT_FALSE(CopyProgram("record_start.exe", root_, "\xC6\xF4\xB6\xAF.exe").empty());
    const std::string started = JoinPath(folder, "started.txt");
    const std::string slept = JoinPath(folder, "slept.txt");
    ASSERT_TRUE(WriteBytes(JoinPath(folder, "start.bat"),
                           "@echo off\r\n" + Quote(BinPath("record_start.exe")) + " " +
                               Quote(started) + "\r\n" + Quote(BinPath("sleeper.exe")) +
                               " 120000 " + Quote(slept) + "\r\n"));

    // Started from elsewhere, with arguments it is to ignore.
    StartOptions options;
    options.currentDirectory = kBinFolder;
    Process launcher;
    long long launched = EpochMs();
    ASSERT_TRUE(launcher.Start(Quote(launcher_) + " ignored \"two words\"", options));
    ASSERT_TRUE(launcher.Wait(kLauncherTimeoutMs)) << "the launcher did not end";
    // Right when it ended: the script's long step is still running.
    bool scriptFinished = Exists(slept);
    bool scriptRunning = !NewSleepers().empty();
    EXPECT_EQ(launcher.exitCode(), 0u);
    EXPECT_FALSE(scriptFinished);
    EXPECT_TRUE(scriptRunning);

    ExpectThePageOpenedOnce(launched, folder);

    // Only the script ran, and only once.
    EXPECT_EQ(FolderEntries(folder), (std::set<std::string>{"launcher.exe", "start.bat", "started.txt"}));
    Bytes record;
    ASSERT_TRUE(ReadBytes(started, &record)) << "start.bat did not run";
    std::vector<std::string> lines = SplitLines(record, "\n");
    ASSERT_EQ(lines.size(), 2u) << record;
    // The script keeps the installation folder as its current folder.
    EXPECT_EQ(ToHex(lines[1]), ToHex(folder)) << "the script's current directory: " << lines[1];
}

// Folders whose names total 386 bytes of code page 936 (202 characters):
// well inside what the system allows, but the launcher's path is longer than
// 260 bytes, and cut there it would end inside a parent folder's name. Every
// parent holds a start.bat of its own; only the launcher's own may run.
TEST_F(LauncherTest, InFoldersBeyond260BytesRunsItsOwnScript) {
    // Four names of 48 characters, each ending in 乗 (second byte 0x5C) right
    // before the next backslash, and one of 10.
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        std::string name = "d" + std::to_string(i);
        for (int k = 0; k < 45; ++k) name += "\xB3\xA4";  // 长
        names.push_back(name + "\x81\x5C");
    }
    names.push_back("own folder");
    std::string nested, totalNames;
    for (const std::string& name : names) {
        nested += (nested.empty() ? "" : "\\") + name;
        totalNames += name;
    }
    ASSERT_EQ(totalNames.size(), 386u);
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, totalNames.c_str(), -1, nullptr, 0) - 1, 202);
    std::string folder = Install(nested);
    ASSERT_FALSE(launcher_.empty());
    ASSERT_GT(launcher_.size(), 260u);

    const std::string own = JoinPath(root_, "own.txt");
    const std::string decoys = JoinPath(root_, "decoys.txt");
    ASSERT_TRUE(WriteBytes(JoinPath(folder, "start.bat"), "@echo own> " + Quote(own) + "\r\n"));
    std::string parent = root_;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        parent = JoinPath(parent, names[i]);
        ASSERT_TRUE(WriteBytes(JoinPath(parent, "start.bat"), "@echo " + std::to_string(i) + ">> " + Quote(decoys) + "\r\n"));
    }

    Process launcher;
    const long long launched = EpochMs();
    ASSERT_TRUE(launcher.Start(Quote(launcher_)));
    ASSERT_TRUE(launcher.Wait(kLauncherTimeoutMs)) << "the launcher did not end";
    EXPECT_EQ(launcher.exitCode(), 0u);
    // The page opens three seconds after the script starts: by then any
    // script the launcher started has run.
    ExpectThePageOpenedOnce(launched, folder);
    EXPECT_TRUE(WaitUntil([&] { return Exists(own); }, 10000)) << "its own start.bat did not run";
    Bytes ran;
    EXPECT_FALSE(ReadBytes(decoys, &ran)) << "a parent folder's start.bat ran: " << ran;
}

TEST_F(LauncherTest, WithoutAScriptStillOpensThePageAfterThreeSecondsAndEnds) {
    const std::string folder = Install("\xCE\xDE\xBD\xC5\xB1\xBE \x81\x5C");  // 无脚本 乗
    ASSERT_FALSE(launcher_.empty());
    StartOptions options;
    options.currentDirectory = kBinFolder;
    Process launcher;
    long long start = EpochMs();
    ASSERT_TRUE(launcher.Start(Quote(launcher_), options));
    ASSERT_TRUE(launcher.Wait(kLauncherTimeoutMs)) << "the launcher did not end";
    EXPECT_EQ(launcher.exitCode(), 0u);
    ExpectThePageOpenedOnce(start, folder);
}

}  // namespace
