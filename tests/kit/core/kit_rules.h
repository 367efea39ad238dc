// The Windows test kit's decisions, apart from the system calls that
// kit_report.exe makes around them: which programs run, how a program's
// JUnit report counts, what the closing line sums, what may be deleted in
// a results folder, whether the machine is Windows Sandbox. Plain values in,
// plain values out; unit-tested natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct Counts {
    long passed = 0;
    long failed = 0;
    long skipped = 0;
};

// "N passed, N failed, N skipped".
std::string CountText(const Counts& counts);

// The XML entities gtest writes in attribute values, undone.
std::string Unescaped(const std::string& text);

// Counts the <testcase> elements of a gtest JUnit report; `lines` gets one
// line per failed or skipped case (a skip with its reason).
Counts CountReport(const std::string& xml, std::string* lines);

// One program's part of the run.
struct ProgramVerdict {
    Counts counts;
    // False when a filter selected none of its cases: it is then neither
    // passed nor failed.
    bool selected = true;
    std::string line;     // "PASS <name> (...)", "FAIL <name> (...)" or "NONE <name> (...)"
    std::string details;  // the failed and skipped cases, one line each
};
// `reportRead`: whether its report could be read into `xml`; `filtered`:
// whether the run handed it a gtest filter.
ProgramVerdict JudgeProgram(const std::string& name, bool reportRead, const std::string& xml, long exitCode,
                            bool filtered);

// The programs of tests.txt, in order: the first word of each line, no
// empty lines, none beginning with '#'.
std::vector<std::string> ListedPrograms(const std::string& testsText);

struct Selection {
    std::vector<std::string> programs;  // in the order of tests.txt
    std::vector<std::string> unknown;   // asked for by /only: but not listed
};
// Every listed program, or those that `only` names (case-insensitively).
Selection SelectPrograms(const std::vector<std::string>& listed, const std::vector<std::string>& only);

// A program's line in counts.txt: "<name> <passed> <failed> <skipped>".
std::string CountsLine(const std::string& name, const Counts& counts);

// The closing sum over counts.txt for the selected programs: a selected
// program without its line, and a run that counted nothing at all, count
// as failed; `lines` says which.
Counts TotalOfCounts(const std::string& countsText, const std::vector<std::string>& selected, std::string* lines);

// The mark the kit leaves in a results folder it writes.
extern const char kResultsMark[];

struct FolderEntry {
    std::string name;
    bool folder = false;
};
struct ResultsPlan {
    bool refused = false;
    std::string reason;                 // when refused
    std::vector<std::string> toDelete;  // the kit's own files there, by name
};
// What to do with a results folder before a run: a folder without the
// kit's mark is used only when empty; one with the mark loses the kit's own
// files of an earlier run, by name, and keeps everything else.
ResultsPlan PlanResultsFolder(const std::vector<FolderEntry>& entries, const std::vector<std::string>& programs);

// Windows Sandbox's account and the folder its configuration maps the kit to.
extern const char kSandboxAccount[];
extern const char kSandboxKitFolder[];

enum class Machine { kSandbox, kNotSandbox, kSignsDisagree };
struct SandboxVerdict {
    Machine machine = Machine::kNotSandbox;
    std::string reason;  // which signs disagree
};
// The three signs: the USERNAME variable, the user of the process's token
// and the kit's folder (long form). Only all three together are the Sandbox.
SandboxVerdict JudgeSandbox(const std::string& userVariable, const std::string& tokenUser,
                            const std::string& kitFolder);

// True when `text` is well-formed UTF-8 (plain ASCII is).
bool IsUtf8(const std::string& text);

// One argument as the C runtime's command-line parser reads it back.
std::string QuotedArgument(const std::string& argument);

// Whether `path` is `folder` or lies inside it (long forms, compared without
// case; C:\winapps-tests2 is not inside C:\winapps-tests).
bool LiesInside(const std::string& path, const std::string& folder);

// What an error of starting or copying a program commonly means, for the
// line that names it: "error 4551: ..." (the bare number where nothing
// more is known). The codes are the system's, as GetLastError gives them.
std::string StartErrorText(std::uint32_t error);
// The meaning alone; empty where nothing more is known.
std::string StartErrorMeaning(std::uint32_t error);

// The cases a program lists with --gtest_list_tests: the indented lines
// under each suite's line.
long CountListedCases(const std::string& listing);

// What the runner will do with one program, from its start with
// --gtest_list_tests: run it (its cases listed), or not (it could not be
// started, its listing failed, or a filter selects none of its cases).
struct ProgramPlan {
    bool run = true;
    bool failed = false;  // a program that cannot start fails the run
    std::string line;     // "  <name>: runs N cases" and the like
    std::string reason;   // why it does not run
};
// `startError`: 0 when it started, otherwise the system's error;
// `exitCode`: the listing's exit code.
ProgramPlan PlanProgram(const std::string& name, std::uint32_t startError, long exitCode, long cases,
                        bool filtered);
// The part of the run of a program the plan does not run: a failure with
// its reason, or, filtered to nothing, "NONE" as JudgeProgram says it.
ProgramVerdict NotRunVerdict(const std::string& name, const ProgramPlan& plan);

// The console's input mode with Quick Edit off: a click into the console
// would otherwise start a selection that holds every write to it, and so
// the run. The values are the system's ENABLE_QUICK_EDIT_MODE and
// ENABLE_EXTENDED_FLAGS (without which the first is not changed).
constexpr unsigned long kQuickEditMode = 0x0040;
constexpr unsigned long kExtendedFlags = 0x0080;
unsigned long WithoutQuickEdit(unsigned long inputMode);

// Whether cmd, started with `commandLine`, ends once its command is done
// (its switches hold /C before the command, as Explorer's double-click
// gives: cmd.exe /c ""<script>" "); false for /K and for an interactive cmd.
bool CmdEndsWhenDone(const std::string& commandLine);

// Whether the runner's console is its own, so that its window closes as
// the runner ends (double-clicked): its cmd ends when done, only that cmd
// and kit_report are attached to the console, and its input is a console
// a key can be read from (not a CI runner's pipe).
bool ConsoleIsTheRunnersOwn(const std::string& cmdCommandLine, unsigned long attachedProcesses,
                            bool inputIsConsole);

// The console's standing, said before any change: whether the programs
// under test can start there. uninstaller.exe requests no execution level
// and is named like an installer, so where installer detection works (User
// Account Control on) a start of it from a console that is not elevated is
// refused with error 740; the kit's copy is started held and ended at once
// to see, and `startError` is what that start gave (0 when it started).
constexpr std::uint32_t kElevationRequired = 740;
struct ElevationVerdict {
    bool needsElevation = false;
    // "  the console is elevated; User Account Control is on" and a line on
    // the uninstaller's start.
    std::string lines;
};
ElevationVerdict JudgeElevation(bool elevated, bool userAccountControlOn, std::uint32_t startError);

// The machine's processor as IMAGE_FILE_MACHINE_* names it ("x86", "x64",
// "ARM64"); the number where it is none of those.
constexpr unsigned short kMachineX86 = 0x014C;
constexpr unsigned short kMachineX64 = 0x8664;
constexpr unsigned short kMachineArm64 = 0xAA64;
std::string ProcessorName(unsigned short nativeMachine);

}  // namespace kit
