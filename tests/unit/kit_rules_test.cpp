#include "kit_rules.h"

#include <gtest/gtest.h>

namespace {

using kit::Counts;

// A gtest JUnit report with the given <testcase> elements.
std::string Report(const std::string& cases) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"3\">\n"
           "  <testsuite name=\"S\" tests=\"3\">\n" +
           cases + "  </testsuite>\n</testsuites>\n";
}

const std::string kPassed = "    <testcase name=\"A\" status=\"run\" result=\"completed\" classname=\"S\" />\n";
const std::string kFailed =
    "    <testcase name=\"B\" status=\"run\" result=\"completed\" classname=\"S\">\n"
    "      <failure message=\"x\" type=\"\"><![CDATA[x]]></failure>\n    </testcase>\n";
const std::string kSkipped =
    "    <testcase name=\"C\" status=\"run\" result=\"skipped\" classname=\"S\">\n"
    "      <skipped message=\"Wine &amp; links: &quot;none&quot;&#x0A;made\" />\n    </testcase>\n";

TEST(KitCountReport, CountsEachCaseAndNamesTheFailedAndSkippedWithTheReason) {
    std::string lines;
    const Counts counts = kit::CountReport(Report(kPassed + kFailed + kSkipped + kPassed), &lines);
    EXPECT_EQ(kit::CountText(counts), "2 passed, 1 failed, 1 skipped");
    EXPECT_EQ(lines, "  failed:  S.B\r\n  skipped: S.C: Wine & links: \"none\" made\r\n");
}

TEST(KitJudgeProgram, AFilterThatSelectsNothingIsNeitherPassNorFailure) {
    const struct {
        const char* what;
        bool reportRead;
        std::string xml;
        long exitCode;
        bool filtered;
        bool selected;
        const char* line;
        const char* details;
    } cases[] = {
        {"passed", true, Report(kPassed), 0, false, true, "PASS p (1 passed, 0 failed, 0 skipped)", ""},
        {"a failed case", true, Report(kPassed + kFailed), 1, true, true, "FAIL p (1 passed, 1 failed, 0 skipped)",
         "  failed:  S.B\r\n"},
        {"filtered to nothing", true, Report(""), 0, true, false, "NONE p (no case matches the filter)", ""},
        {"no case without a filter", true, Report(""), 0, false, true, "FAIL p (0 passed, 1 failed, 0 skipped)",
         "  failed:  p: the report holds no test case\r\n"},
        {"filtered to nothing but crashed", true, Report(""), 3, true, true,
         "FAIL p (0 passed, 1 failed, 0 skipped)", "  failed:  p: the report holds no test case\r\n"},
        {"no report under a filter", false, "", 0, true, true, "FAIL p (0 passed, 1 failed, 0 skipped)",
         "  failed:  p: no JUnit report was written\r\n"},
        {"passed cases but a failing exit code", true, Report(kPassed), 5, false, true,
         "FAIL p (1 passed, 1 failed, 0 skipped)", "  failed:  p: it ended with exit code 5\r\n"},
    };
    for (const auto& c : cases) {
        const kit::ProgramVerdict verdict = kit::JudgeProgram("p", c.reportRead, c.xml, c.exitCode, c.filtered);
        EXPECT_EQ(verdict.selected, c.selected) << c.what;
        EXPECT_EQ(verdict.line, c.line) << c.what;
        EXPECT_EQ(verdict.details, c.details) << c.what;
    }
}

TEST(KitSelectPrograms, KeepsTheOrderOfTestsTxtWhateverOnlyNames) {
    const auto listed = kit::ListedPrograms("# comment\r\nwin_files_test\r\n\r\n  launcher_e2e_test  x\r\nfault_table_test");
    EXPECT_EQ(listed, (std::vector<std::string>{"win_files_test", "launcher_e2e_test", "fault_table_test"}));
    const auto all = kit::SelectPrograms(listed, {});
    EXPECT_EQ(all.programs, listed);
    const auto some = kit::SelectPrograms(listed, {"FAULT_TABLE_TEST", "win_files_test", "no_such_test"});
    EXPECT_EQ(some.programs, (std::vector<std::string>{"win_files_test", "fault_table_test"}));
    EXPECT_EQ(some.unknown, (std::vector<std::string>{"no_such_test"}));
}

TEST(KitTotalOfCounts, AProgramWhoseCountsAreMissingFailsTheRun) {
    const std::string written = kit::CountsLine("a", {3, 0, 1}) + kit::CountsLine("b", {2, 1, 0}) +
                                kit::CountsLine("filtered", {0, 0, 0}) + "damaged line\r\n";
    const struct {
        const char* what;
        std::string countsText;
        std::vector<std::string> selected;
        const char* total;
        const char* lines;
    } cases[] = {
        {"all written", written, {"a", "b", "filtered"}, "5 passed, 1 failed, 1 skipped", ""},
        {"one missing", written, {"a", "c"}, "3 passed, 1 failed, 1 skipped",
         "  failed:  c: its counts were not written\r\n"},
        {"no counts file", "", {"a"}, "0 passed, 1 failed, 0 skipped", "  failed:  a: its counts were not written\r\n"},
        {"nothing counted", written, {"filtered"}, "0 passed, 1 failed, 0 skipped",
         "  failed:  no test case was counted\r\n"},
    };
    for (const auto& c : cases) {
        std::string lines;
        EXPECT_EQ(kit::CountText(kit::TotalOfCounts(c.countsText, c.selected, &lines)), c.total) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST(KitPlanResultsFolder, DeletesOnlyTheKitsOwnFilesAndRefusesAnUnmarkedFolderThatHoldsAny) {
    const std::vector<std::string> programs = {"win_files_test"};
    const kit::FolderEntry mark = {kit::kResultsMark, false};
    const struct {
        const char* what;
        std::vector<kit::FolderEntry> entries;
        bool refused;
        std::vector<std::string> toDelete;
    } cases[] = {
        {"empty", {{".", true}, {"..", true}}, false, {}},
        {"marked, earlier results and the user's files",
         {mark, {"WIN_FILES_TEST.xml", false}, {"win_files_test.log", false}, {"summary.txt", false},
          {"counts.txt", false}, {"notes.xml", false}, {"other.log", false}, {"photos", true}},
         false,
         {"WIN_FILES_TEST.xml", "win_files_test.log", "summary.txt", "counts.txt"}},
        {"marked, a folder named like a report", {mark, {"summary.txt", true}}, false, {}},
        {"unmarked with the user's files", {{"notes.xml", false}, {"photos", true}}, true, {}},
        {"unmarked, only names the kit also writes", {{"summary.txt", false}}, true, {}},
        {"a folder named like the mark", {{kit::kResultsMark, true}}, true, {}},
    };
    for (const auto& c : cases) {
        const kit::ResultsPlan plan = kit::PlanResultsFolder(c.entries, programs);
        EXPECT_EQ(plan.refused, c.refused) << c.what;
        EXPECT_EQ(plan.toDelete, c.toDelete) << c.what;
        EXPECT_EQ(plan.reason.empty(), !c.refused) << c.what << ": " << plan.reason;
    }
}

TEST(KitJudgeSandbox, OnlyAllThreeSignsTogetherAreTheSandbox) {
    using kit::Machine;
    const struct {
        const char* variable;
        const char* token;
        const char* folder;
        Machine machine;
    } cases[] = {
        {"WDAGUtilityAccount", "WDAGUtilityAccount", "C:\\winapps-kit", Machine::kSandbox},
        {"wdagutilityaccount", "WDAGUtilityAccount", "c:\\WINAPPS-KIT\\", Machine::kSandbox},
        {"alice", "alice", "C:\\Users\\alice\\kit", Machine::kNotSandbox},
        {"WDAGUtilityAccount", "alice", "C:\\Users\\alice\\kit", Machine::kSignsDisagree},  // set by hand
        {"WDAGUtilityAccount", "alice", "C:\\winapps-kit", Machine::kSignsDisagree},
        {"alice", "alice", "C:\\winapps-kit", Machine::kSignsDisagree},
        {"WDAGUtilityAccount", "WDAGUtilityAccount", "C:\\Users\\WDAGUtilityAccount\\Desktop\\kit",
         Machine::kSignsDisagree},
    };
    for (const auto& c : cases) {
        const kit::SandboxVerdict verdict = kit::JudgeSandbox(c.variable, c.token, c.folder);
        EXPECT_EQ(verdict.machine, c.machine) << c.variable << " " << c.token << " " << c.folder;
        EXPECT_EQ(verdict.reason.empty(), c.machine != Machine::kSignsDisagree) << verdict.reason;
    }
}

TEST(KitIsUtf8, AcceptsWellFormedUtf8Only) {
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"plain ASCII", true},
        {"\xE5\x8D\xB8\xE8\xBD\xBD", true},        // two Chinese characters in UTF-8
        {"\xD0\xB6\xD4\xD8", false},               // the same two in code page 936
        {"\xF0\x9F\x98\x80", true},                // beyond the first plane
        {"\xE5\x8D", false},                       // cut short at the end
        {"\xC0\xAF", false},                       // overlong
        {"\xED\xA0\x80", false},                   // a surrogate
        {"\xF4\x90\x80\x80", false},               // past U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(kit::IsUtf8(c.text), c.utf8) << c.text;
}

TEST(KitQuotedArgument, ReadsBackAsTheSameArgument) {
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"C:\\kit & ^ % ! 1\\bin\\a.exe", "\"C:\\kit & ^ % ! 1\\bin\\a.exe\""},
        {"--gtest_output=xml:C:\\r s\\", "\"--gtest_output=xml:C:\\r s\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::QuotedArgument(c.argument), c.quoted) << c.argument;
}

TEST(KitLiesInside, OnlyTheFolderItselfAndWhatIsBelowIt) {
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"C:\\winapps-tests", true},
        {"c:\\WINAPPS-TESTS\\", true},
        {"C:\\winapps-tests\\kit\\windows-tests-1.0.2", true},
        {"C:\\winapps-tests2\\kit", false},
        {"C:\\winapps-test", false},
        {"D:\\winapps-tests", false},
        {"C:\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::LiesInside(c.path, "C:\\winapps-tests"), c.inside) << c.path;
    EXPECT_TRUE(kit::LiesInside("C:\\kit", "C:\\")) << "a drive's root holds everything on it";
}

TEST(KitStartErrorText, NamesTheBlocksOfAnAntivirusAndSmartAppControl) {
    EXPECT_EQ(kit::StartErrorText(225), "error 225: an antivirus took it for a virus: add the kit's folders to its exclusions");
    EXPECT_NE(kit::StartErrorText(226).find("deleted it"), std::string::npos);
    EXPECT_NE(kit::StartErrorText(4551).find("Smart App Control"), std::string::npos);
    EXPECT_NE(kit::StartErrorText(740).find("elevated console"), std::string::npos);
    EXPECT_NE(kit::StartErrorText(0xC0000135u).find("DLL"), std::string::npos);
    EXPECT_EQ(kit::StartErrorText(12345), "error 12345");
}

TEST(KitCountListedCases, CountsTheCasesUnderEachSuite) {
    const std::string listing =
        "Running main() from gtest\n"
        "FilesTest.\n"
        "  ReadsBytes\r\n"
        "  WritesBytes\n"
        "OddFileTest/Names.  # TypeParam = int\n"
        "  beyond_max_path/0  # GetParam() = x\n"
        "\n";
    EXPECT_EQ(kit::CountListedCases(listing), 3);
    EXPECT_EQ(kit::CountListedCases(""), 0);
    EXPECT_EQ(kit::CountListedCases("kit_report: cannot start\n"), 0);
}

TEST(KitPlanProgram, SaysWhatEachProgramWillDoAndFailsOneThatCannotStart) {
    const struct {
        const char* what;
        std::uint32_t startError;
        long exitCode, cases;
        bool filtered, run, failed;
        const char* line;
    } cases[] = {
        {"runs", 0, 0, 12, false, true, false, "  p: runs 12 cases"},
        {"one case", 0, 0, 1, true, true, false, "  p: runs 1 case"},
        {"filtered to nothing", 0, 0, 0, true, false, false, "  p: skipped, no case matches the filter"},
        {"blocked", 4551, 0, 0, false, false, true,
         "  p: cannot start (error 4551: Smart App Control or an application control policy blocked it (the kit's "
         "programs are unsigned)): FAIL, the run goes on"},
        {"needs elevation", 740, 0, 0, false, false, true,
         "  p: cannot start (error 740: it needs an elevated console: run the kit from a console opened as an "
         "administrator): FAIL, the run goes on"},
        {"a DLL missing", 0, static_cast<long>(static_cast<std::int32_t>(0xC0000135u)), 0, false, false, true,
         "  p: its list of cases ended with exit code -1073741515 (a DLL it needs is missing): FAIL, the run goes on"},
    };
    for (const auto& c : cases) {
        const kit::ProgramPlan plan = kit::PlanProgram("p", c.startError, c.exitCode, c.cases, c.filtered);
        EXPECT_EQ(plan.run, c.run) << c.what;
        EXPECT_EQ(plan.failed, c.failed) << c.what;
        EXPECT_EQ(plan.line, c.line) << c.what;
    }
    // Not run: a failure with its reason, counted; filtered to nothing,
    // neither passed nor failed, as a program run under the filter says.
    const kit::ProgramVerdict blocked = kit::NotRunVerdict("p", kit::PlanProgram("p", 225, 0, 0, false));
    EXPECT_EQ(blocked.line, "FAIL p (0 passed, 1 failed, 0 skipped)");
    EXPECT_EQ(blocked.details,
              "  failed:  p: cannot start (error 225: an antivirus took it for a virus: add the kit's folders to its "
              "exclusions)\r\n");
    const kit::ProgramVerdict none = kit::NotRunVerdict("p", kit::PlanProgram("p", 0, 0, 0, true));
    EXPECT_FALSE(none.selected);
    EXPECT_EQ(none.line, kit::JudgeProgram("p", true, Report(""), 0, true).line);
    EXPECT_EQ(kit::CountText(none.counts), "0 passed, 0 failed, 0 skipped");
}

TEST(KitWithoutQuickEdit, ClearsQuickEditAndKeepsTheRest) {
    // ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_INSERT_MODE and Quick Edit.
    EXPECT_EQ(kit::WithoutQuickEdit(0x0007 | 0x0020 | kit::kQuickEditMode | kit::kExtendedFlags),
              0x0007u | 0x0020u | kit::kExtendedFlags);
    EXPECT_EQ(kit::WithoutQuickEdit(0x0007), 0x0007u | kit::kExtendedFlags) << "the flag that lets it change";
}

TEST(KitConsoleIsTheRunnersOwn, OnlyADoubleClickedRunnerWaitsForAKey) {
    const struct {
        const char* what;
        const char* line;
        unsigned long attached;
        bool inputIsConsole, own;
    } cases[] = {
        {"double-clicked", "C:\\Windows\\system32\\cmd.exe /c \"\"C:\\kit & 1\\run-tests.cmd\" \"", 2, true, true},
        {"started with /d /C", "cmd.exe /d /C C:\\winapps-kit\\run-tests.cmd", 2, true, true},
        {"the Sandbox's /k", "cmd.exe /d /k C:\\winapps-kit\\run-tests.cmd /results:C:\\winapps-results", 2, true,
         false},
        {"typed at a cmd prompt", "\"C:\\Windows\\system32\\cmd.exe\" ", 2, true, false},
        {"from PowerShell", "C:\\Windows\\system32\\cmd.exe /c \"\"C:\\kit\\run-tests.cmd\"\"", 3, true, false},
        {"a CI runner's pipe", "cmd /D /E:ON /V:OFF /S /C \"CALL \"run.cmd\"\"", 2, false, false},
        {"the count unread", "cmd.exe /c run-tests.cmd", 0, true, false},
        {"a command that holds /c", "cmd.exe C:\\x /c", 2, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::ConsoleIsTheRunnersOwn(c.line, c.attached, c.inputIsConsole), c.own) << c.what;
    }
}

// What the uninstaller's own start shows decides, not the settings read:
// Wine reports a console that is not elevated with UAC on, and refuses
// nothing.
TEST(KitJudgeElevation, OnlyARefusedStartOfTheUninstallerNeedsElevation) {
    const struct {
        bool elevated, uacOn;
        std::uint32_t startError;
        bool needs;
        const char* lines;
    } cases[] = {
        {false, true, 740, true,
         "  the console is not elevated; User Account Control is on\n"
         "  uninstaller.exe is refused from this console (error 740): it needs an elevated one"},
        {false, true, 0, false,
         "  the console is not elevated; User Account Control is on\n  uninstaller.exe starts from this console"},
        {true, true, 0, false,
         "  the console is elevated; User Account Control is on\n  uninstaller.exe starts from this console"},
        {false, false, 0, false,
         "  the console is not elevated; User Account Control is off\n  uninstaller.exe starts from this console"},
        {true, true, 4551, false,
         "  the console is elevated; User Account Control is on\n  uninstaller.exe cannot start here (error 4551: "
         "Smart App Control or an application control policy blocked it (the kit's programs are unsigned))"},
    };
    for (const auto& c : cases) {
        const kit::ElevationVerdict verdict = kit::JudgeElevation(c.elevated, c.uacOn, c.startError);
        EXPECT_EQ(verdict.needsElevation, c.needs) << c.lines;
        EXPECT_EQ(verdict.lines, c.lines);
    }
}

TEST(KitProcessorName, TellsArm64FromX64) {
    EXPECT_EQ(kit::ProcessorName(kit::kMachineArm64), "ARM64");
    EXPECT_EQ(kit::ProcessorName(kit::kMachineX64), "x64");
    EXPECT_EQ(kit::ProcessorName(kit::kMachineX86), "x86");
    EXPECT_EQ(kit::ProcessorName(0x01C4), "processor 452");
}

}  // namespace
