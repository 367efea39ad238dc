// Runs the timed scenarios under Wine and prints figures; asserts nothing.
//   launcher: start -> script start, start -> page handed to the shell,
//             lifetime, each beside a minimal exe that makes only the same
//             calls; both are their recording builds, which note the shell
//             call and, told so, open no browser (whichever the user chose);
//   uninstaller: start -> confirmation box, beside a minimal exe that shows
//             one box; removal of a 20,000-file tree beside cmd's rd /s /q
//             on the same tree in the same place, in interleaved pairs, and
//             the files-in-use check on that tree alone; reading the
//             removal guard.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files_in_use.h"
#include "fixture.h"
#include "message_boxes.h"
#include "page_proof.h"
#include "removal_guard.h"

using namespace testsupport;

namespace {

constexpr char kCopyName[] = "\xD0\xB6\xD4\xD8.exe";  // 卸载.exe

long long FileTimeToEpochMs(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<long long>(value.QuadPart / 10000) - 11644473600000LL;
}

long long Median(std::vector<long long> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long long FirstNumber(const std::string& text) {
    return text.empty() ? -1 : std::atoll(text.c_str());
}

struct LaunchFigures {
    std::vector<long long> toScript, toPage, lifetime;
};

// One run of a launcher-like exe in `folder` with a recording start script.
void RunLaunch(const std::string& exe, const std::string& folder, LaunchFigures* figures) {
    std::string record = JoinPath(folder, "start.txt");
    DeleteFileA(record.c_str());
    ClearLauncherCalls();
    WriteBytes(JoinPath(folder, "start.bat"),
               "@\"" + BinPath("record_start.exe") + "\" \"" + record + "\"\r\n");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + exe + "\"";
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return;
    }
    WaitForSingleObject(process.hProcess, 20000);
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Bytes script;
    WaitUntil([&] { return ReadBytes(record, &script) && !script.empty(); }, 5000);
    // Written before the process ends.
    const std::vector<LauncherCall> calls = ReadLauncherCalls();
    long long start = FileTimeToEpochMs(created);
    if (!script.empty()) figures->toScript.push_back(FirstNumber(script) - start);
    if (!calls.empty()) figures->toPage.push_back(calls[0].ms - start);
    figures->lifetime.push_back(FileTimeToEpochMs(exited) - start);
}

void LauncherFigures(int runs) {
    std::printf("launcher (median of %d runs, ms)          start->script  start->page  lifetime  lifetime-3000\n", runs);
    // The recording builds, named as the programs they record.
    const char* names[] = {"launcher.exe", "minimal_launch.exe"};
    const char* builds[] = {"launcher_recorded.exe", "minimal_launch_recorded.exe"};
    // The page is only noted, not opened: no browser window per run.
    SetEnvironmentVariableA("WINAPPS_SHELL_CALLS_NOT_PASSED", "1");
    std::string exes[2];
    LaunchFigures figures[2];
    std::string folders[2];
    for (int k = 0; k < 2; ++k) {
        folders[k] = MakeFreshFolder(std::string("bench\\launch ") + names[k]);
        exes[k] = CopyProgram(builds[k], folders[k], names[k]);
        LaunchFigures warmUp;
        RunLaunch(exes[k], folders[k], &warmUp);
    }
    // Interleaved, so neither program gets the warmer machine.
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) RunLaunch(exes[k], folders[k], &figures[k]);
    }
    for (int k = 0; k < 2; ++k) {
        long long life = Median(figures[k].lifetime);
        std::printf("  %-40s %13lld %12lld %9lld %14lld\n", names[k], Median(figures[k].toScript),
                    Median(figures[k].toPage), life, life - 3000);
    }
    SetEnvironmentVariableA("WINAPPS_SHELL_CALLS_NOT_PASSED", nullptr);
}

// Milliseconds from the process's creation to the first box it (or its copy)
// shows; the box is then answered with `answer`.
long long TimeToBox(const std::string& command, BoxAction answer) {
    long long before = EpochMs();
    Process process;
    if (!process.Start(command)) return -1;
    HWND box = WaitForMessageBox(30000, BoxOwners{{process.id()}, {kCopyName}});
    long long shown = EpochMs();
    if (box) ActOnMessageBox(box, answer);
    process.Wait(10000);
    WaitUntil([] { return FindProcesses(kCopyName).empty(); }, 15000);
    return box ? shown - before : -1;
}

std::string MakeInstall(const std::string& name, int folders, int filesPerFolder) {
    std::string root = MakeFreshFolder("bench\\" + name);
    std::string program = JoinPath(root, "program");
    std::string second = JoinPath(root, "second");
    CreateDirectoryA(program.c_str(), nullptr);
    CreateDirectoryA(second.c_str(), nullptr);
    for (int f = 0; f < folders; ++f) {
        std::string folder = JoinPath(f % 2 ? second : program, "d" + std::to_string(f));
        CreateDirectoryA(folder.c_str(), nullptr);
        for (int i = 0; i < filesPerFolder; ++i) WriteBytes(JoinPath(folder, std::to_string(i)), "x");
    }
    CopyProgram("uninstaller.exe", program);
    WriteBytes(JoinPath(program, "Uninstall.dat"),
               program + "\r\n" + second + "\r\n" + JoinPath(root, "none.txt") + "\r\nApp.exe\r\n");
    return program;
}

void BoxFigures(int runs) {
    std::printf("\ntime from start to the first box (median of %d runs, ms)\n", runs);
    std::vector<long long> uninstaller, minimal;
    TimeToBox("\"" + BinPath("minimal_box.exe") + "\"", BoxAction::kOk);  // warm-up
    for (int i = 0; i < runs; ++i) {
        std::string program = MakeInstall("box", 0, 0);
        uninstaller.push_back(TimeToBox("\"" + JoinPath(program, "uninstaller.exe") + "\"", BoxAction::kCancel));
        minimal.push_back(TimeToBox("\"" + BinPath("minimal_box.exe") + "\"", BoxAction::kOk));
    }
    std::printf("  %-40s %8lld  (both stages: copy, restart, manifest)\n", "uninstaller.exe", Median(uninstaller));
    std::printf("  %-40s %8lld\n", "minimal_box.exe", Median(minimal));
}

// Milliseconds from OK on the confirmation to the closing box, for the
// installation `program`; the files-in-use check alone on its two folders
// goes to `checkMs` first.
long long TimeUninstall(const std::string& program, long long* checkMs, bool* inUse) {
    std::string second = program.substr(0, program.rfind('\\')) + "\\second";
    long long checkStart = EpochMs();
    const RemovalGuard guard = ReadRemovalGuard();
    JudgedFolder folders[] = {JudgeFolder(second, guard), JudgeFolder(program, guard)};
    *inUse = FolderHoldsEntryInUse(&folders[0]) || FolderHoldsEntryInUse(&folders[1]);
    *checkMs = EpochMs() - checkStart;
    Process process;
    if (!process.Start("\"" + JoinPath(program, "uninstaller.exe") + "\"")) return -1;
    const BoxOwners owners{{process.id()}, {kCopyName}};
    HWND ask = WaitForMessageBox(30000, owners);
    long long ms = -1;
    if (ask) {
        long long before = EpochMs();
        ActOnMessageBox(ask, BoxAction::kOk);
        HWND done = WaitForMessageBox(600000, owners, {ask});
        ms = EpochMs() - before;
        if (done) ActOnMessageBox(done, BoxAction::kOk);
    }
    process.Wait(10000);
    WaitUntil([] { return FindProcesses(kCopyName).empty(); }, 15000);
    return ms;
}

// cmd's rd on the installation's two folders, one command per folder as the
// uninstaller's scripts do.
long long TimeRd(const std::string& program) {
    std::string root = program.substr(0, program.rfind('\\'));
    long long before = EpochMs();
    RunAndWait("cmd /c rd /s /q \"" + JoinPath(root, "second") + "\"", 600000);
    RunAndWait("cmd /c rd /s /q \"" + JoinPath(root, "program") + "\"", 600000);
    return EpochMs() - before;
}

// Pairs of removals of the same tree in the same place, the uninstaller's
// and rd's, each on a tree just made; which goes first alternates, so that
// neither always meets the machine as the other left it.
void RemovalFigures(int pairs, int folders, int filesPerFolder) {
    std::printf("\nremoving %d files in %d folders, %d pairs (ms)\n", folders * filesPerFolder, folders, pairs);
    std::printf("  %-6s %14s %10s %8s %16s\n", "pair", "uninstaller", "rd /s /q", "ratio", "in-use check");
    std::vector<long long> uninstaller, rd, check;
    std::vector<double> ratios;
    bool anyInUse = false;
    for (int i = 0; i < pairs; ++i) {
        long long uninstallMs = -1, rdMs = -1, checkMs = -1;
        for (int turn = 0; turn < 2; ++turn) {
            std::string program = MakeInstall("removal", folders, filesPerFolder);
            if ((turn == 0) == (i % 2 == 0)) {
                bool inUse = false;
                uninstallMs = TimeUninstall(program, &checkMs, &inUse);
                anyInUse = anyInUse || inUse;
            } else {
                rdMs = TimeRd(program);
            }
        }
        std::printf("  %-6d %14lld %10lld", i + 1, uninstallMs, rdMs);
        if (uninstallMs > 0 && rdMs > 0) {
            ratios.push_back(static_cast<double>(uninstallMs) / rdMs);
            std::printf(" %8.2f", ratios.back());
        } else {
            std::printf(" %8s", "-");
        }
        std::printf(" %16lld\n", checkMs);
        std::fflush(stdout);
        uninstaller.push_back(uninstallMs);
        rd.push_back(rdMs);
        check.push_back(checkMs);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  %-6s %14lld %10lld", "median", Median(uninstaller), Median(rd));
    if (!ratios.empty()) std::printf(" %8.2f", ratios[ratios.size() / 2]);
    std::printf(" %16lld%s\n", Median(check), anyInUse ? "  (found one in use!)" : "");
    RemoveTree(MakeFreshFolder("bench\\removal"));
}

// What no removal may touch, read once a run: the folders the system knows
// by name make most of it.
void GuardFigures(int runs) {
    std::printf("\nreading the removal guard (median of %d runs, ms)\n", runs);
    std::vector<long long> times;
    size_t folders = 0;
    for (int i = 0; i < runs; ++i) {
        long long before = EpochMs();
        const RemovalGuard guard = ReadRemovalGuard();
        times.push_back(EpochMs() - before);
        folders = guard.protectedFolders.size();
    }
    std::printf("  %-40s %8lld  (%u protected folders, each form counted)\n", "ReadRemovalGuard", Median(times),
                static_cast<unsigned>(folders));
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    int folders = argc > 2 ? std::atoi(argv[2]) : 2000;
    int pairs = argc > 3 ? std::atoi(argv[3]) : 5;
    LauncherFigures(runs);
    BoxFigures(runs);
    GuardFigures(runs);
    RemovalFigures(pairs, folders, 10);
    return 0;
}
