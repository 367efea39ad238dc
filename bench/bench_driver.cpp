// Runs the timed scenarios under Wine and prints figures; asserts nothing.
//   launcher: start -> script start, start -> page opened, lifetime, each
//             beside a minimal exe that makes only the same calls;
//   uninstaller: start -> confirmation box, beside a minimal exe that shows
//             one box; removal of a 20,000-file tree beside cmd's rd /s /q,
//             and the files-in-use check on that tree alone.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files_in_use.h"
#include "fixture.h"
#include "message_boxes.h"

using namespace testsupport;

namespace {

constexpr char kBrowserLog[] = "C:\\winapps-tests\\browser.log";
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
    DeleteFileA(kBrowserLog);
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
    Bytes script, browser;
    WaitUntil([&] { return ReadBytes(record, &script) && !script.empty(); }, 5000);
    WaitUntil([&] { return ReadBytes(kBrowserLog, &browser) && !browser.empty(); }, 5000);
    long long start = FileTimeToEpochMs(created);
    if (!script.empty()) figures->toScript.push_back(FirstNumber(script) - start);
    if (!browser.empty()) figures->toPage.push_back(FirstNumber(browser) - start);
    figures->lifetime.push_back(FileTimeToEpochMs(exited) - start);
}

void LauncherFigures(int runs) {
    std::printf("launcher (median of %d runs, ms)          start->script  start->page  lifetime  lifetime-3000\n", runs);
    const char* names[] = {"launcher.exe", "minimal_launch.exe"};
    std::string exes[2];
    LaunchFigures figures[2];
    std::string folders[2];
    for (int k = 0; k < 2; ++k) {
        folders[k] = MakeFreshFolder(std::string("bench\\launch ") + names[k]);
        exes[k] = CopyProgram(names[k], folders[k]);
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
}

// Milliseconds from the process's creation to the first box it (or its copy)
// shows; the box is then answered with `answer`.
long long TimeToBox(const std::string& command, BoxAction answer) {
    long long before = EpochMs();
    Process process;
    if (!process.Start(command)) return -1;
    HWND box = WaitForMessageBox(30000, 0);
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

void RemovalFigures(int folders, int filesPerFolder) {
    std::printf("\nremoving %d files in %d folders (ms)\n", folders * filesPerFolder, folders);
    // The uninstaller: from OK on the confirmation to the closing box.
    std::string program = MakeInstall("removal", folders, filesPerFolder);
    std::string second = program.substr(0, program.rfind('\\')) + "\\second";
    // The check the uninstaller makes after the confirmation, on both folders.
    long long checkStart = EpochMs();
    const RemovalGuard guard = ReadRemovalGuard();
    bool inUse = FolderHoldsEntryInUse(JudgeFolder(second, guard)) ||
                 FolderHoldsEntryInUse(JudgeFolder(program, guard));
    long long checkMs = EpochMs() - checkStart;
    Process process;
    process.Start("\"" + JoinPath(program, "uninstaller.exe") + "\"");
    HWND ask = WaitForMessageBox(30000, 0);
    long long uninstallerMs = -1;
    if (ask) {
        long long before = EpochMs();
        ActOnMessageBox(ask, BoxAction::kOk);
        HWND done = WaitForMessageBox(600000, 0, {ask});
        uninstallerMs = EpochMs() - before;
        if (done) ActOnMessageBox(done, BoxAction::kOk);
    }
    process.Wait(10000);
    WaitUntil([] { return FindProcesses(kCopyName).empty(); }, 15000);

    // cmd's rd on the same tree, one command per folder as the uninstaller does.
    std::string again = MakeInstall("removal", folders, filesPerFolder);
    std::string root = again.substr(0, again.rfind('\\'));
    long long before = EpochMs();
    RunAndWait("cmd /c rd /s /q \"" + JoinPath(root, "second") + "\"", 600000);
    RunAndWait("cmd /c rd /s /q \"" + JoinPath(root, "program") + "\"", 600000);
    long long rdMs = EpochMs() - before;
    std::printf("  %-40s %8lld\n", "uninstaller (OK -> result box)", uninstallerMs);
    std::printf("  %-40s %8lld\n", "cmd /c rd /s /q", rdMs);
    std::printf("  %-40s %8lld%s\n", "files-in-use check alone", checkMs, inUse ? "  (found one in use!)" : "");
    if (rdMs > 0 && uninstallerMs > 0) {
        std::printf("  ratio uninstaller / rd: %.2f\n", static_cast<double>(uninstallerMs) / rdMs);
    }
    RemoveTree(root);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    int folders = argc > 2 ? std::atoi(argv[2]) : 2000;
    LauncherFigures(runs);
    BoxFigures(runs);
    RemovalFigures(folders, 10);
    return 0;
}
