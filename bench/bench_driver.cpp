// Runs the timed scenarios under Wine and prints figures; asserts nothing.
//   launcher: start -> script start, start -> page handed to the shell,
//             lifetime, each beside a minimal exe that makes only the same
//             calls; both are their recording builds, which note the shell
//             call and, told so, open no browser (whichever the user chose);
//   uninstaller: start -> confirmation box, beside a minimal exe that shows
//             one box; removal of a tree (16,000 files by default) beside
//             bare_delete.exe (one delete per entry) and cmd's rd /s /q on
//             the same tree in the same place, in rounds whose order
//             alternates, and the check's walk by path on that tree alone
//             (what the one pass replaced; it still judges what lies past
//             the pass's bound, and a whole tree in the uninstall check);
//             reading the removal guard;
//   memory:   the uninstaller's own memory and handles while it removes a
//             large tree (200,000 files by default), flat and wide, read
//             from its relocated copy, the stage that removes.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "files_in_use.h"
#include "fixture.h"
#include "message_boxes.h"
#include "page_proof.h"
#include "removal_guard.h"
#include "uninstall_texts.h"

using namespace testsupport;

namespace {

constexpr char kCopyName[] = "\xD0\xB6\xD4\xD8.exe";  // 卸载.exe
// Bounds that only end a removal that hangs, far beyond any of the tree's.
constexpr DWORD kRemovalMs = 600000;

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
// installation `program`; the check's walk by path alone on its two folders
// goes to `checkMs` first.
long long TimeUninstall(const std::string& program, long long* checkMs, bool* inUse) {
    std::string second = program.substr(0, program.rfind('\\')) + "\\second";
    long long checkStart = EpochMs();
    const RemovalGuard guard = ReadRemovalGuard();
    JudgedFolder folders[] = {JudgeFolder(second, guard), JudgeFolder(program, guard)};
    *inUse = FolderHoldsEntryInUse(folders[0]) || FolderHoldsEntryInUse(folders[1]);
    *checkMs = EpochMs() - checkStart;
    Process process;
    if (!process.Start("\"" + JoinPath(program, "uninstaller.exe") + "\"")) return -1;
    const BoxOwners owners{{process.id()}, {kCopyName}};
    HWND ask = WaitForMessageBox(kHungMs, owners);
    long long ms = -1;
    if (ask) {
        long long before = EpochMs();
        ActOnMessageBox(ask, BoxAction::kOk);
        HWND done = WaitForMessageBox(kRemovalMs, owners, {ask});
        ms = EpochMs() - before;
        if (done) ActOnMessageBox(done, BoxAction::kOk);
    }
    process.Wait(10000);
    WaitUntil([] { return FindProcesses(kCopyName).empty(); }, 15000);
    return ms;
}

std::string InstallRoot(const std::string& program) { return program.substr(0, program.rfind('\\')); }

// cmd's rd on the installation's two folders, one command per folder as the
// uninstaller's scripts do.
long long TimeRd(const std::string& program) {
    std::string root = InstallRoot(program);
    long long before = EpochMs();
    RunAndWait("cmd /c rd /s /q \"" + JoinPath(root, "second") + "\"", kRemovalMs);
    RunAndWait("cmd /c rd /s /q \"" + JoinPath(root, "program") + "\"", kRemovalMs);
    return EpochMs() - before;
}

// bare_delete.exe on both folders at once: one process, one delete per entry.
long long TimeBare(const std::string& program) {
    std::string root = InstallRoot(program);
    long long before = EpochMs();
    RunAndWait("\"" + BinPath("bare_delete.exe") + "\" \"" + JoinPath(root, "second") + "\" \"" +
                   JoinPath(root, "program") + "\"",
               kRemovalMs);
    return EpochMs() - before;
}

// A time whose removal left part of the tree is no figure of a removal.
bool TreeGone(const std::string& program) {
    std::string root = InstallRoot(program);
    return !Exists(JoinPath(root, "program")) && !Exists(JoinPath(root, "second"));
}

struct Spread {
    double median = 0, low = 0, high = 0;
    bool any = false;
};

Spread SpreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    spread.median = values.size() % 2 ? values[values.size() / 2]
                                      : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    spread.low = values.front();
    spread.high = values.back();
    spread.any = true;
    return spread;
}

void PrintRatio(const char* name, const std::vector<double>& ratios) {
    const Spread spread = SpreadOf(ratios);
    if (spread.any) {
        std::printf("  %-34s %5.2f  (%.2f to %.2f over %u rounds)\n", name, spread.median, spread.low, spread.high,
                    static_cast<unsigned>(ratios.size()));
    } else {
        std::printf("  %-34s     -\n", name);
    }
}

enum Remover { kUninstaller, kBare, kRd, kRemovers };

// Rounds of removals of the same tree in the same place, each on a tree just
// made: the uninstaller's (from OK on its confirmation to its closing box),
// the bare deleter's and rd's. Every second round runs them in the reverse
// order, so that each pair with the uninstaller alternates which goes first
// and neither always meets the machine as the other left it. False
// when a removal did not end, left part of its tree or met an entry in use.
bool RemovalFigures(int rounds, int folders, int filesPerFolder) {
    std::printf("\nremoving %d files in %d folders, %d rounds (ms; * = left part of the tree)\n",
                folders * filesPerFolder, folders, rounds);
    std::printf("  %-6s %-6s %12s %12s %12s %8s %8s %14s\n", "round", "order", "uninstaller", "bare delete",
                "rd /s /q", "/bare", "/rd", "walk by path");
    std::vector<long long> times[kRemovers], check;
    std::vector<double> toBare, toRd;
    bool anyInUse = false;
    bool anyLeft = false;
    bool allEnded = true;
    for (int i = 0; i < rounds; ++i) {
        const bool forward = i % 2 == 0;
        long long ms[kRemovers] = {-1, -1, -1};
        bool left[kRemovers] = {false, false, false};
        long long checkMs = -1;
        for (int turn = 0; turn < kRemovers; ++turn) {
            const Remover remover = static_cast<Remover>(forward ? turn : kRemovers - 1 - turn);
            std::string program = MakeInstall("removal", folders, filesPerFolder);
            if (remover == kUninstaller) {
                bool inUse = false;
                ms[remover] = TimeUninstall(program, &checkMs, &inUse);
                anyInUse = anyInUse || inUse;
            } else if (remover == kBare) {
                ms[remover] = TimeBare(program);
            } else {
                ms[remover] = TimeRd(program);
            }
            left[remover] = !TreeGone(program);
            anyLeft = anyLeft || left[remover];
            allEnded = allEnded && ms[remover] >= 0;
        }
        std::printf("  %-6d %-6s", i + 1, forward ? "U B R" : "R B U");
        for (int k = 0; k < kRemovers; ++k) std::printf(" %11lld%s", ms[k], left[k] ? "*" : " ");
        const bool usable = ms[kUninstaller] > 0 && !left[kUninstaller];
        if (usable && ms[kBare] > 0 && !left[kBare]) {
            toBare.push_back(static_cast<double>(ms[kUninstaller]) / ms[kBare]);
            std::printf(" %8.2f", toBare.back());
        } else {
            std::printf(" %8s", "-");
        }
        if (usable && ms[kRd] > 0 && !left[kRd]) {
            toRd.push_back(static_cast<double>(ms[kUninstaller]) / ms[kRd]);
            std::printf(" %8.2f", toRd.back());
        } else {
            std::printf(" %8s", "-");
        }
        std::printf(" %14lld\n", checkMs);
        std::fflush(stdout);
        for (int k = 0; k < kRemovers; ++k) times[k].push_back(ms[k]);
        check.push_back(checkMs);
    }
    std::printf("  %-13s", "median");
    for (int k = 0; k < kRemovers; ++k) std::printf(" %11lld ", Median(times[k]));
    std::printf(" %8s %8s %14lld%s\n", "", "", Median(check), anyInUse ? "  (found one in use!)" : "");
    PrintRatio("uninstaller / bare deleter", toBare);
    PrintRatio("uninstaller / rd /s /q", toRd);
    if (anyLeft) std::printf("  (* a removal left part of the tree: the ratios with it are left out)\n");
    RemoveTree(MakeFreshFolder("bench\\removal"));
    return allEnded && !anyLeft && !anyInUse;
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

// ---- The uninstaller's memory on a large tree ----

// Bounds that only end a removal that hangs: under Wine the script's rd
// takes minutes over 200,000 files.
constexpr DWORD kLargeRemovalMs = 3600000;
// Between two readings of the copy's memory while it removes.
constexpr DWORD kSampleMs = 50;
constexpr int kFilesPerWideFolder = 100;
constexpr SIZE_T kKiB = 1024;

enum class TreeShape { kFlat, kWide };

const char* ShapeName(TreeShape shape) { return shape == TreeShape::kFlat ? "flat" : "wide"; }

// What marks a tree that run-bench.sh made from the host side: its shape and
// file count, written once the tree is whole.
std::string TreeMark(TreeShape shape, int files) { return std::string(ShapeName(shape)) + " " + std::to_string(files); }

int WideFolders(int files) { return (files + kFilesPerWideFolder - 1) / kFilesPerWideFolder; }

bool MakeEmptyFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// The tree below `program`: flat, every file in the program folder itself;
// wide, folders d0, d1, ... of kFilesPerWideFolder files each. Files are
// named by their number, as run-bench.sh names them.
void MakeLargeTree(const std::string& program, TreeShape shape, int files) {
    for (int i = 0; i < files; ++i) {
        std::string folder = program;
        if (shape == TreeShape::kWide) {
            folder = JoinPath(program, "d" + std::to_string(i / kFilesPerWideFolder));
            if (i % kFilesPerWideFolder == 0) CreateDirectoryA(folder.c_str(), nullptr);
        }
        MakeEmptyFile(JoinPath(folder, std::to_string(i)));
    }
}

std::string LargeRoot(TreeShape shape) { return JoinPath(kTestsRoot, std::string("bench\\memory-") + ShapeName(shape)); }

// An installation whose program folder holds the large tree, the second
// folder empty. A tree made from the host side (run-bench.sh: under Wine each
// new name in a folder is looked up by reading the folder whole, so 200,000
// files made here in one folder take hours) is used as it is; any other is
// made here. Returns the program folder.
std::string MakeLargeInstall(TreeShape shape, int files, bool* madeAhead, long long* makeMs) {
    const std::string root = LargeRoot(shape);
    const std::string program = JoinPath(root, "program");
    const std::string second = JoinPath(root, "second");
    Bytes mark;
    *madeAhead = ReadBytes(JoinPath(root, "tree.txt"), &mark) && mark.compare(0, TreeMark(shape, files).size(),
                                                                              TreeMark(shape, files)) == 0 &&
                 Exists(program) && Exists(second);
    const long long before = EpochMs();
    if (!*madeAhead) {
        MakeFreshFolder(std::string("bench\\memory-") + ShapeName(shape));
        CreateDirectoryA(program.c_str(), nullptr);
        CreateDirectoryA(second.c_str(), nullptr);
        MakeLargeTree(program, shape, files);
    }
    DeleteFileA(JoinPath(root, "tree.txt").c_str());
    CopyProgram("uninstaller.exe", program);
    WriteBytes(JoinPath(program, "Uninstall.dat"),
               program + "\r\n" + second + "\r\n" + JoinPath(root, "none.txt") + "\r\nApp.exe\r\n");
    *makeMs = EpochMs() - before;
    return program;
}

// One reading of a process's memory; handles is 0 when it cannot be read.
// Wine reads the figures from the unix process: the working set counts its
// own code and libraries, and PeakPagefileUsage is the moment's figure, so
// there the readings taken while the copy removes tell its highest.
struct MemoryReading {
    SIZE_T workingSet = 0, privateBytes = 0;     // the moment's (PagefileUsage: its private commit)
    SIZE_T peakWorkingSet = 0, peakPrivate = 0;  // as the system reports the peaks
    DWORD handles = 0;
    bool read = false;
};

// Wine's GetProcessHandleCount reports 0 for every process (a stub): the
// system's handle table, which Wine fills from its server, is counted there.
constexpr ULONG kSystemHandleInformation = 16;  // SystemHandleInformation
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);  // STATUS_INFO_LENGTH_MISMATCH
constexpr int kTableTries = 4;
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// One entry of that table (SYSTEM_HANDLE_TABLE_ENTRY_INFO); Wine's keeps the
// owner's id in 32 bits, whose low 16 are this one.
struct SystemHandleEntry {
    USHORT processId;
    USHORT creatorBackTrace;
    UCHAR objectType;
    UCHAR attributes;
    USHORT handle;
    PVOID object;
    ULONG access;
};

struct SystemHandleTable {
    ULONG count;
    SystemHandleEntry entries[1];
};

// The handles of `processId` in the system's table; 0 when it cannot be read.
DWORD CountHandlesInTable(DWORD processId, std::vector<ULONGLONG>* buffer) {
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    for (int attempt = 0; attempt < kTableTries; ++attempt) {
        ULONG needed = 0;
        const ULONG bytes = static_cast<ULONG>(buffer->size() * sizeof(ULONGLONG));
        const LONG status = query(kSystemHandleInformation, buffer->data(), bytes, &needed);
        if (status == kStatusInfoLengthMismatch) {
            buffer->resize(std::max<size_t>(buffer->size() * 2, needed / sizeof(ULONGLONG) + 1));
            continue;
        }
        if (status < 0) return 0;
        const auto* table = reinterpret_cast<const SystemHandleTable*>(buffer->data());
        DWORD count = 0;
        for (ULONG i = 0; i < table->count; ++i) {
            if (table->entries[i].processId == static_cast<USHORT>(processId)) ++count;
        }
        return count;
    }
    return 0;
}

MemoryReading ReadMemory(HANDLE process) {
    MemoryReading reading;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process, &counters, sizeof counters)) {
        reading.read = true;
        reading.workingSet = counters.WorkingSetSize;
        reading.privateBytes = counters.PagefileUsage;
        reading.peakWorkingSet = counters.PeakWorkingSetSize;
        reading.peakPrivate = counters.PeakPagefileUsage;
    }
    if (!GetProcessHandleCount(process, &reading.handles)) reading.handles = 0;
    if (reading.handles == 0) {
        static std::vector<ULONGLONG> table(1 << 16);
        reading.handles = CountHandlesInTable(GetProcessId(process), &table);
    }
    return reading;
}

// The highest of each figure over the readings.
void KeepHighest(const MemoryReading& reading, MemoryReading* highest) {
    if (!reading.read) return;
    highest->read = true;
    highest->workingSet = std::max(highest->workingSet, reading.workingSet);
    highest->privateBytes = std::max(highest->privateBytes, reading.privateBytes);
    highest->peakWorkingSet = std::max(highest->peakWorkingSet, reading.peakWorkingSet);
    highest->peakPrivate = std::max(highest->peakPrivate, reading.peakPrivate);
    highest->handles = std::max(highest->handles, reading.handles);
}

struct LargeRemoval {
    long long ms = -1;         // from OK on the confirmation to the closing box
    bool opened = false;       // the copy could be opened for its figures
    bool done = false;         // the closing box said the uninstall succeeded
    MemoryReading atAsk;       // the copy showing its confirmation
    MemoryReading highest;     // the highest of each reading while it removed
    MemoryReading atClosing;   // the copy showing its closing box
    int samples = 0;
    // When the highest private figure and the most handles were first read,
    // in ms from OK: which of the removal's steps each belongs to.
    long long privateHighestMs = -1, handlesHighestMs = -1;
    // Every reading, for the course of the removal.
    struct Point {
        long long ms;
        SIZE_T privateBytes;
        DWORD handles;
    };
    std::vector<Point> course;
};

// Runs the installed uninstaller on `program`, confirms, and reads the
// memory of the process that shows the confirmation (the relocated copy,
// which removes) then every kSampleMs until its closing box shows.
LargeRemoval RunLargeRemoval(const std::string& program) {
    LargeRemoval run;
    Process process;
    if (!process.Start("\"" + JoinPath(program, "uninstaller.exe") + "\"")) return run;
    const BoxOwners owners{{process.id()}, {kCopyName}};
    HWND ask = WaitForMessageBox(kHungMs, owners);
    if (!ask) return run;
    DWORD remover = 0;
    GetWindowThreadProcessId(ask, &remover);
    HANDLE copy = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, remover);
    run.opened = copy != nullptr;
    if (copy) run.atAsk = ReadMemory(copy);
    const long long before = EpochMs();
    ActOnMessageBox(ask, BoxAction::kOk);
    HWND closing = nullptr;
    while (!closing && EpochMs() - before < kLargeRemovalMs) {
        if (copy) {
            const MemoryReading reading = ReadMemory(copy);
            const long long at = EpochMs() - before;
            if (reading.read && reading.privateBytes > run.highest.privateBytes) run.privateHighestMs = at;
            if (reading.handles > run.highest.handles) run.handlesHighestMs = at;
            KeepHighest(reading, &run.highest);
            if (reading.read) run.course.push_back({at, reading.privateBytes, reading.handles});
            ++run.samples;
        }
        closing = WaitForMessageBox(kSampleMs, owners, {ask});
    }
    if (closing) {
        run.ms = EpochMs() - before;
        if (copy) {
            run.atClosing = ReadMemory(copy);
            KeepHighest(run.atClosing, &run.highest);
        }
        MessageBoxView view;
        run.done = ReadMessageBox(closing, &view) && view.text == kTextUninstallDone;
        ActOnMessageBox(closing, BoxAction::kOk);
    }
    if (copy) CloseHandle(copy);
    process.Wait(10000);
    WaitUntil([] { return FindProcesses(kCopyName).empty(); }, 15000);
    return run;
}

void PrintMemoryRow(const char* name, const MemoryReading& reading, bool peaks, const char* note) {
    if (!reading.read) {
        std::printf("    %-34s %12s %12s %9s\n", name, "-", "-", "-");
        return;
    }
    const SIZE_T workingSet = peaks ? reading.peakWorkingSet : reading.workingSet;
    const SIZE_T privateBytes = peaks ? reading.peakPrivate : reading.privateBytes;
    std::printf("    %-34s %12lu %12lu ", name, static_cast<unsigned long>(workingSet / kKiB),
                static_cast<unsigned long>(privateBytes / kKiB));
    if (reading.handles != 0) {
        std::printf("%9lu", static_cast<unsigned long>(reading.handles));
    } else {
        std::printf("%9s", "-");
    }
    std::printf("  %s\n", note);
}

constexpr size_t kCoursePoints = 16;

// The private figure and the handles at kCoursePoints moments spread over
// the removal, so that the highest can be told to a step (the hold, the
// walks past it, the script).
void PrintCourse(const std::vector<LargeRemoval::Point>& course) {
    if (course.empty()) return;
    const size_t points = std::min(kCoursePoints, course.size());
    std::printf("    course (ms after OK: private KiB, handles):\n     ");
    for (size_t k = 0; k < points; ++k) {
        const LargeRemoval::Point& point = course[points == 1 ? 0 : k * (course.size() - 1) / (points - 1)];
        std::printf(" %lld: %lu, %lu%s", point.ms, static_cast<unsigned long>(point.privateBytes / kKiB),
                    static_cast<unsigned long>(point.handles), k + 1 == points ? "\n" : k % 4 == 3 ? ";\n     " : ";");
    }
}

// The uninstaller's memory and handles while it removes `files` files in
// each shape, once each. False when a removal did not end or left part of
// its tree.
bool MemoryFigures(int files) {
    std::printf("\nthe uninstaller's memory removing %d files (KiB; its relocated copy, which removes)\n", files);
    bool allGone = true;
    for (TreeShape shape : {TreeShape::kFlat, TreeShape::kWide}) {
        bool madeAhead = false;
        long long makeMs = 0;
        const std::string program = MakeLargeInstall(shape, files, &madeAhead, &makeMs);
        const int folders = shape == TreeShape::kFlat ? 1 : WideFolders(files) + 1;
        const LargeRemoval run = RunLargeRemoval(program);
        const bool gone = TreeGone(program);
        allGone = allGone && gone && run.ms >= 0;
        std::printf("  %s: %d files in %d folder%s (made %s in %lld ms); removed in %lld ms, %s, closing box %s\n",
                    ShapeName(shape), files, folders, folders == 1 ? "" : "s",
                    madeAhead ? "from the host side, installed" : "here", makeMs, run.ms,
                    gone ? "tree gone" : "part of the tree left", run.ms < 0 ? "not shown" : run.done ? "done" : "failed");
        if (!run.opened) std::printf("    (the copy could not be opened: no figures)\n");
        std::printf("    %-34s %12s %12s %9s\n", "", "working set", "private", "handles");
        PrintMemoryRow("at the confirmation", run.atAsk, false, "");
        char note[128];
        std::snprintf(note, sizeof note, "(%d readings, %u ms apart; at %lld ms and %lld ms)", run.samples,
                      static_cast<unsigned>(kSampleMs), run.privateHighestMs, run.handlesHighestMs);
        PrintMemoryRow("highest read while removing", run.highest, false, note);
        PrintMemoryRow("at the closing box", run.atClosing, false, "");
        PrintMemoryRow("peaks at the closing box", run.atClosing, true, "(PeakWorkingSetSize, PeakPagefileUsage)");
        if (run.atAsk.read && run.highest.read) {
            std::printf("    %-34s %12ld %12ld\n", "highest less at the confirmation",
                        static_cast<long>((run.highest.workingSet - std::min(run.highest.workingSet, run.atAsk.workingSet)) / kKiB),
                        static_cast<long>((run.highest.privateBytes - std::min(run.highest.privateBytes, run.atAsk.privateBytes)) / kKiB));
        }
        PrintCourse(run.course);
        std::fflush(stdout);
        RemoveTree(LargeRoot(shape));
    }
    return allGone;
}

// What the bench runs, from its command line:
//   bench_driver [RUNS] [FOLDERS] [ROUNDS] [PARTS] [FILES]
// RUNS per start-up timing (5), FOLDERS of 10 files in the removal's tree
// (1,600: 16,000 files), ROUNDS of the removal (5), PARTS a comma-separated
// choice of launcher, box, guard, removal and memory (all but memory, which
// takes minutes under Wine), FILES of the memory part's trees (200,000).
struct Settings {
    int runs = 5;
    int folders = 1600;
    int rounds = 5;
    std::string parts = "launcher,box,guard,removal";
    int largeFiles = 200000;
};

Settings ReadSettings(int argc, char** argv) {
    Settings settings;
    if (argc > 1) settings.runs = std::max(1, std::atoi(argv[1]));
    if (argc > 2) settings.folders = std::max(1, std::atoi(argv[2]));
    if (argc > 3) settings.rounds = std::max(1, std::atoi(argv[3]));
    if (argc > 4) settings.parts = argv[4];
    if (argc > 5) settings.largeFiles = std::max(1, std::atoi(argv[5]));
    return settings;
}

bool Chosen(const Settings& settings, const std::string& part) {
    return ("," + settings.parts + ",").find("," + part + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = ReadSettings(argc, argv);
    constexpr int kFilesPerFolder = 10;
    if (Chosen(settings, "launcher")) LauncherFigures(settings.runs);
    if (Chosen(settings, "box")) BoxFigures(settings.runs);
    if (Chosen(settings, "guard")) GuardFigures(settings.runs);
    // The exit code says only whether every removal did its work: the
    // figures themselves are never judged.
    bool removed = true;
    if (Chosen(settings, "removal")) removed = RemovalFigures(settings.rounds, settings.folders, kFilesPerFolder);
    if (Chosen(settings, "memory")) removed = MemoryFigures(settings.largeFiles) && removed;
    return removed ? 0 : 1;
}
