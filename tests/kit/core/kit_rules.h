// The Windows test kit's decisions, apart from the system calls that
// kit_report.exe makes around them: which programs run, how a program's
// JUnit report counts, what the closing line sums, what may be deleted in
// a results folder, whether the machine is Windows Sandbox. Plain values in,
// plain values out; unit-tested natively.
#pragma once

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

}  // namespace kit
