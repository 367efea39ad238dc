// The launcher end to end under Wine: installed in a folder whose path holds
// spaces and a character with a 0x5C second byte, it starts its own
// start.bat there without waiting for it, opens the start page about three
// seconds later and ends while the script still runs. The prefix's
// "browser" is a recorder that appends "<epoch ms> <address>" to
// C:\winapps-tests\browser.log.
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"

using namespace testsupport;

namespace {

const char kStartPage[] = "http://127.0.0.1:8088/win11.html";
const std::string kRoot = "launcher-e2e";
const std::string kBrowserLog = JoinPath(kTestsRoot, "browser.log");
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

struct BrowserVisit {
    long long ms = 0;
    std::string address;
};

// Waits for the recorder's first line (the host script runs a moment after
// the shell returned), then a little longer so a second one would show.
std::vector<BrowserVisit> WaitForBrowser() {
    Bytes bytes;
    WaitUntil([&] { return ReadBytes(kBrowserLog, &bytes) && !bytes.empty(); }, kHungMs, 50);
    Sleep(500);
    ReadBytes(kBrowserLog, &bytes);
    std::vector<BrowserVisit> visits;
    for (const std::string& line : SplitLines(bytes, "\n")) {
        size_t space = line.find(' ');
        BrowserVisit visit;
        visit.ms = std::atoll(line.substr(0, space).c_str());
        visit.address = space == std::string::npos ? "" : line.substr(space + 1);
        visits.push_back(visit);
    }
    return visits;
}

class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = MakeFreshFolder(kRoot);
        ASSERT_FALSE(root_.empty());
        ASSERT_TRUE(RemoveTree(kBrowserLog));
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
    // A fresh installation folder below the root holding the launcher.
    std::string Install(const std::string& name) {
        std::string folder = MakeFreshFolder(kRoot + "\\" + name);
        EXPECT_FALSE(folder.empty());
        launcher_ = CopyProgram("launcher.exe", folder);
        EXPECT_FALSE(launcher_.empty());
        return folder;
    }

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

    std::vector<BrowserVisit> visits = WaitForBrowser();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].address, kStartPage);

    // Only the script ran, and only once.
    EXPECT_EQ(FolderEntries(folder), (std::set<std::string>{"launcher.exe", "start.bat", "started.txt"}));
    Bytes record;
    ASSERT_TRUE(ReadBytes(started, &record)) << "start.bat did not run";
    std::vector<std::string> lines = SplitLines(record, "\n");
    ASSERT_EQ(lines.size(), 2u) << record;
    EXPECT_EQ(ToHex(lines[1]), ToHex(folder)) << "the script's current directory: " << lines[1];
    // The pause runs from the moment the launcher started the script, which
    // is after `launched`. When the script itself got to run depends on how
    // busy the machine is, so only the launch is a measure here.
    long long pause = visits[0].ms - launched;
    EXPECT_GE(pause, 2950) << "page opened " << pause << " ms after the launcher started";
    EXPECT_LE(pause, kLatestPageMs) << "page opened " << pause << " ms after the launcher started";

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
    ASSERT_TRUE(launcher.Start(Quote(launcher_)));
    ASSERT_TRUE(launcher.Wait(kLauncherTimeoutMs)) << "the launcher did not end";
    EXPECT_EQ(launcher.exitCode(), 0u);
    // The page opens three seconds after the script starts: by then any
    // script the launcher started has run.
    std::vector<BrowserVisit> visits = WaitForBrowser();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].address, kStartPage);
    EXPECT_TRUE(WaitUntil([&] { return Exists(own); }, 10000)) << "its own start.bat did not run";
    Bytes ran;
    EXPECT_FALSE(ReadBytes(decoys, &ran)) << "a parent folder's start.bat ran: " << ran;
}

TEST_F(LauncherTest, WithoutAScriptStillOpensThePageAfterThreeSecondsAndEnds) {
    Install("\xCE\xDE\xBD\xC5\xB1\xBE \x81\x5C");  // 无脚本 乗
    ASSERT_FALSE(launcher_.empty());
    StartOptions options;
    options.currentDirectory = kBinFolder;
    Process launcher;
    long long start = EpochMs();
    ASSERT_TRUE(launcher.Start(Quote(launcher_), options));
    ASSERT_TRUE(launcher.Wait(kLauncherTimeoutMs)) << "the launcher did not end";
    EXPECT_EQ(launcher.exitCode(), 0u);

    std::vector<BrowserVisit> visits = WaitForBrowser();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].address, kStartPage);
    long long pause = visits[0].ms - start;
    EXPECT_GE(pause, 2950) << "page opened " << pause << " ms after the launcher started";
    EXPECT_LE(pause, kLatestPageMs) << "page opened " << pause << " ms after the launcher started";
}

}  // namespace
