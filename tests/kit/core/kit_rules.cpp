#include "kit_rules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace kit {

const char kResultsMark[] = "winapps-kit-results.txt";
const char kSandboxAccount[] = "WDAGUtilityAccount";
const char kSandboxKitFolder[] = "C:\\winapps-kit";

namespace {

// The kit's own files in a results folder besides each program's two.
const char* const kOwnFiles[] = {kResultsMark, "summary.txt", "counts.txt", "write-check.tmp", "setup.txt"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows compares file and account names without case (ASCII is enough
// for the names compared here).
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

// The value of attribute `name` in the tag `tag` ("<testcase a="b" ...>").
std::string Attribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos) return std::string();
    at += key.size();
    size_t end = tag.find('"', at);
    return end == std::string::npos ? std::string() : Unescaped(tag.substr(at, end - at));
}

// The text's lines, without their CR LF or LF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::string CountText(const Counts& c) {
    return std::to_string(c.passed) + " passed, " + std::to_string(c.failed) + " failed, " +
           std::to_string(c.skipped) + " skipped";
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t end = text.find(';', i);
        if (end == std::string::npos) {
            out += text[i];
            continue;
        }
        std::string entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            long code = entity[1] == 'x' || entity[1] == 'X' ? std::strtol(entity.c_str() + 2, nullptr, 16)
                                                             : std::strtol(entity.c_str() + 1, nullptr, 10);
            out += code == '\n' || code == '\r' ? ' ' : static_cast<char>(code);
        } else {
            out += text.substr(i, end - i + 1);
        }
        i = end;
    }
    return out;
}

Counts CountReport(const std::string& xml, std::string* lines) {
    Counts counts;
    for (size_t at = xml.find("<testcase "); at != std::string::npos; at = xml.find("<testcase ", at + 1)) {
        size_t tagEnd = xml.find('>', at);
        if (tagEnd == std::string::npos) break;
        const std::string tag = xml.substr(at, tagEnd - at + 1);
        // The case's body ends where it closes, or at once for "<... />".
        size_t bodyEnd = tag.size() >= 2 && tag[tag.size() - 2] == '/' ? tagEnd : xml.find("</testcase>", tagEnd);
        if (bodyEnd == std::string::npos) bodyEnd = xml.size();
        const std::string body = xml.substr(tagEnd, bodyEnd - tagEnd);
        const std::string name = Attribute(tag, "classname") + "." + Attribute(tag, "name");
        size_t failure = body.find("<failure");
        size_t skip = body.find("<skipped");
        if (failure != std::string::npos) {
            ++counts.failed;
            *lines += "  failed:  " + name + "\r\n";
        } else if (skip != std::string::npos || Attribute(tag, "result") == "skipped" ||
                   Attribute(tag, "status") == "notrun") {
            ++counts.skipped;
            std::string reason = skip != std::string::npos
                                     ? Attribute(body.substr(skip, body.find('>', skip) - skip + 1), "message")
                                     : std::string("not run");
            *lines += "  skipped: " + name + ": " + reason + "\r\n";
        } else {
            ++counts.passed;
        }
    }
    return counts;
}

ProgramVerdict JudgeProgram(const std::string& name, bool reportRead, const std::string& xml, long exitCode,
                            bool filtered) {
    ProgramVerdict verdict;
    std::string problem;
    if (!reportRead) {
        problem = "no JUnit report was written";
    } else {
        verdict.counts = CountReport(xml, &verdict.details);
        const Counts& c = verdict.counts;
        if (c.passed + c.failed + c.skipped == 0) {
            if (filtered && exitCode == 0) {
                verdict.selected = false;
                verdict.line = "NONE " + name + " (no case matches the filter)";
                return verdict;
            }
            problem = "the report holds no test case";
        }
    }
    if (problem.empty() && exitCode != 0 && verdict.counts.failed == 0) {
        problem = "it ended with exit code " + std::to_string(exitCode);
    }
    if (!problem.empty()) {
        ++verdict.counts.failed;
        verdict.details += "  failed:  " + name + ": " + problem + "\r\n";
    }
    verdict.line = std::string(verdict.counts.failed == 0 ? "PASS " : "FAIL ") + name + " (" +
                   CountText(verdict.counts) + ")";
    return verdict;
}

std::vector<std::string> ListedPrograms(const std::string& testsText) {
    std::vector<std::string> programs;
    for (const std::string& line : Lines(testsText)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t end = line.find_first_of(" \t", start);
        programs.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return programs;
}

Selection SelectPrograms(const std::vector<std::string>& listed, const std::vector<std::string>& only) {
    Selection selection;
    for (const std::string& program : listed) {
        bool chosen = only.empty();
        for (const std::string& name : only) chosen = chosen || SameName(name, program);
        if (chosen) selection.programs.push_back(program);
    }
    for (const std::string& name : only) {
        bool found = false;
        for (const std::string& program : listed) found = found || SameName(name, program);
        if (!found) selection.unknown.push_back(name);
    }
    return selection;
}

std::string CountsLine(const std::string& name, const Counts& c) {
    return name + " " + std::to_string(c.passed) + " " + std::to_string(c.failed) + " " +
           std::to_string(c.skipped) + "\r\n";
}

Counts TotalOfCounts(const std::string& countsText, const std::vector<std::string>& selected, std::string* lines) {
    struct Entry {
        std::string name;
        Counts counts;
    };
    std::vector<Entry> written;
    for (const std::string& line : Lines(countsText)) {
        char name[260];
        Entry entry;
        if (std::sscanf(line.c_str(), "%259s %ld %ld %ld", name, &entry.counts.passed, &entry.counts.failed,
                        &entry.counts.skipped) == 4) {
            entry.name = name;
            written.push_back(entry);
        }
    }
    Counts total;
    for (const std::string& program : selected) {
        const Entry* found = nullptr;
        for (const Entry& entry : written) {
            if (!found && SameName(entry.name, program)) found = &entry;
        }
        if (!found) {
            ++total.failed;
            *lines += "  failed:  " + program + ": its counts were not written\r\n";
            continue;
        }
        total.passed += found->counts.passed;
        total.failed += found->counts.failed;
        total.skipped += found->counts.skipped;
    }
    // Nothing counted at all is a failure, not an empty success.
    if (total.passed + total.failed + total.skipped == 0) {
        total.failed = 1;
        *lines += "  failed:  no test case was counted\r\n";
    }
    return total;
}

ResultsPlan PlanResultsFolder(const std::vector<FolderEntry>& entries, const std::vector<std::string>& programs) {
    std::vector<std::string> own(std::begin(kOwnFiles), std::end(kOwnFiles));
    for (const std::string& program : programs) {
        own.push_back(program + ".xml");
        own.push_back(program + ".log");
    }
    ResultsPlan plan;
    bool marked = false;
    std::vector<std::string> others;
    for (const FolderEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        bool ours = false;
        for (const std::string& name : own) ours = ours || (!entry.folder && SameName(entry.name, name));
        if (!ours) {
            others.push_back(entry.name);
            continue;
        }
        if (SameName(entry.name, kResultsMark)) {
            marked = true;
        } else {
            plan.toDelete.push_back(entry.name);
        }
    }
    if (marked || (others.empty() && plan.toDelete.empty())) return plan;
    plan.refused = true;
    // Without the mark even a name of the kit's may be the user's own file.
    const std::string example = others.empty() ? plan.toDelete.front() : others.front();
    plan.toDelete.clear();
    plan.reason = "it already holds files (such as \"" + example + "\") and no " + kResultsMark +
                  ", the mark of a folder the kit wrote";
    return plan;
}

SandboxVerdict JudgeSandbox(const std::string& userVariable, const std::string& tokenUser,
                            const std::string& kitFolder) {
    const bool byVariable = SameName(userVariable, kSandboxAccount);
    const bool byToken = SameName(tokenUser, kSandboxAccount);
    const bool byFolder = SameName(WithoutTrailingSlash(kitFolder), kSandboxKitFolder);
    SandboxVerdict verdict;
    if (byVariable && byToken && byFolder) {
        verdict.machine = Machine::kSandbox;
    } else if (byVariable || byToken || byFolder) {
        verdict.machine = Machine::kSignsDisagree;
        verdict.reason = "USERNAME is \"" + userVariable + "\", the process runs as \"" + tokenUser +
                         "\" and the kit is in \"" + kitFolder + "\"; Windows Sandbox (windows-tests.wsb) has " +
                         kSandboxAccount + " for both and the kit in " + kSandboxKitFolder;
    }
    return verdict;
}

bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t follow;
        unsigned long code;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2, code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3, code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= follow) return false;
        for (size_t k = 1; k <= follow; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // No overlong form, no surrogate, nothing past U+10FFFF.
        if ((follow == 2 && code < 0x800) || (follow == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += follow + 1;
    }
    return true;
}

std::string QuotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

bool LiesInside(const std::string& path, const std::string& folder) {
    const std::string inner = WithoutTrailingSlash(path), outer = WithoutTrailingSlash(folder);
    if (outer.empty() || inner.size() < outer.size() || !SameName(inner.substr(0, outer.size()), outer)) {
        return false;
    }
    return inner.size() == outer.size() || inner[outer.size()] == '\\' || outer.back() == '\\';
}

std::string StartErrorMeaning(std::uint32_t error) {
    const struct {
        std::uint32_t code;
        const char* meaning;
    } known[] = {
        {2, "the file is not there (an antivirus may have taken it away, or the kit was not extracted whole)"},
        {3, "the folder is not there (the kit was not extracted whole)"},
        {5, "access denied (Controlled Folder Access, an antivirus or the folder's permissions)"},
        {193, "not a valid program (a damaged or incomplete extraction)"},
        {225, "an antivirus took it for a virus: add the kit's folders to its exclusions"},
        {226, "an antivirus found a virus in it and deleted it: add the kit's folders to its exclusions"},
        {740, "it needs an elevated console: run the kit from a console opened as an administrator"},
        {1260, "a group policy (software restriction or AppLocker) blocks it"},
        {4551, "Smart App Control or an application control policy blocked it (the kit's programs are unsigned)"},
        // STATUS_DLL_NOT_FOUND, as a start that failed in the loader reports it.
        {0xC0000135u, "a DLL it needs is missing"},
    };
    for (const auto& entry : known) {
        if (entry.code == error) return entry.meaning;
    }
    return std::string();
}

std::string StartErrorText(std::uint32_t error) {
    const std::string meaning = StartErrorMeaning(error);
    return "error " + std::to_string(error) + (meaning.empty() ? "" : ": " + meaning);
}

long CountListedCases(const std::string& listing) {
    long cases = 0;
    bool inSuite = false;
    for (const std::string& line : Lines(listing)) {
        if (line.empty()) continue;
        if (line[0] != ' ') {
            // A suite's line ends in its dot, or in a comment after it.
            const size_t end = line.find("  #");
            const std::string name = line.substr(0, end);
            inSuite = !name.empty() && name.back() == '.';
        } else if (inSuite && line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ') {
            ++cases;
        }
    }
    return cases;
}

ProgramPlan PlanProgram(const std::string& name, std::uint32_t startError, long exitCode, long cases,
                        bool filtered) {
    ProgramPlan plan;
    if (startError != 0) {
        plan.run = false;
        plan.failed = true;
        plan.reason = "cannot start (" + StartErrorText(startError) + ")";
        plan.line = "  " + name + ": " + plan.reason + ": FAIL, the run goes on";
    } else if (exitCode != 0) {
        plan.run = false;
        plan.failed = true;
        const std::string meaning = StartErrorMeaning(static_cast<std::uint32_t>(exitCode));
        plan.reason = "its list of cases ended with exit code " + std::to_string(exitCode) +
                      (meaning.empty() ? "" : " (" + meaning + ")");
        plan.line = "  " + name + ": " + plan.reason + ": FAIL, the run goes on";
    } else if (cases == 0 && filtered) {
        plan.run = false;
        plan.reason = "no case matches the filter";
        plan.line = "  " + name + ": skipped, no case matches the filter";
    } else {
        plan.line = "  " + name + ": runs " + std::to_string(cases) + (cases == 1 ? " case" : " cases");
    }
    return plan;
}

ProgramVerdict NotRunVerdict(const std::string& name, const ProgramPlan& plan) {
    ProgramVerdict verdict;
    if (!plan.failed) {
        verdict.selected = false;
        verdict.line = "NONE " + name + " (" + plan.reason + ")";
        return verdict;
    }
    verdict.counts.failed = 1;
    verdict.line = "FAIL " + name + " (" + CountText(verdict.counts) + ")";
    verdict.details = "  failed:  " + name + ": " + plan.reason + "\r\n";
    return verdict;
}

unsigned long WithoutQuickEdit(unsigned long inputMode) { return (inputMode | kExtendedFlags) & ~kQuickEditMode; }

bool CmdEndsWhenDone(const std::string& commandLine) {
    size_t at = 0;
    // The program's name, quoted or not.
    if (!commandLine.empty() && commandLine[0] == '"') {
        at = commandLine.find('"', 1);
        at = at == std::string::npos ? commandLine.size() : at + 1;
    } else {
        at = commandLine.find_first_of(" \t");
        if (at == std::string::npos) at = commandLine.size();
    }
    while (true) {
        at = commandLine.find_first_not_of(" \t", at);
        if (at == std::string::npos || commandLine[at] != '/' || at + 1 >= commandLine.size()) return false;
        const char option = Lower(commandLine[at + 1]);
        if (option == 'c') return true;
        if (option == 'k') return false;
        at = commandLine.find_first_of(" \t", at);
        if (at == std::string::npos) return false;
    }
}

bool ConsoleIsTheRunnersOwn(const std::string& cmdCommandLine, unsigned long attachedProcesses,
                            bool inputIsConsole) {
    // 0: the count could not be read; more: another program shares it.
    return inputIsConsole && attachedProcesses == 2 && CmdEndsWhenDone(cmdCommandLine);
}

ElevationVerdict JudgeElevation(bool elevated, bool userAccountControlOn, std::uint32_t startError) {
    ElevationVerdict verdict;
    verdict.lines = std::string("  the console is ") + (elevated ? "elevated" : "not elevated") +
                    "; User Account Control is " + (userAccountControlOn ? "on" : "off") + "\n";
    verdict.needsElevation = startError == kElevationRequired;
    if (startError == 0) {
        verdict.lines += "  uninstaller.exe starts from this console";
    } else if (verdict.needsElevation) {
        verdict.lines += "  uninstaller.exe is refused from this console (error 740): it needs an elevated one";
    } else {
        verdict.lines += "  uninstaller.exe cannot start here (" + StartErrorText(startError) + ")";
    }
    return verdict;
}

std::string ProcessorName(unsigned short nativeMachine) {
    switch (nativeMachine) {
        case kMachineX86: return "x86";
        case kMachineX64: return "x64";
        case kMachineArm64: return "ARM64";
        default: return "processor " + std::to_string(nativeMachine);
    }
}

}  // namespace kit
