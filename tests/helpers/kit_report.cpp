// kit_report.exe: the Windows test kit's counting, for run-tests.cmd (plain
// cmd cannot read XML). Counts come from each program's JUnit report
// (gtest's --gtest_output=xml), one test case at a time.
//   kit_report acp
//     Prints the ANSI code page; exit code 0 only when it is 936.
//   kit_report program <name> <report.xml> <exit code> <results folder>
//     Prints "PASS <name> (...)" or "FAIL <name> (...)", appends the
//     program's counts to <results folder>\counts.txt and its lines (every
//     failed and skipped case, with the skip's reason) to summary.txt. A
//     program with no readable report, no test cases or a failing exit code
//     counts as one failed case. Exit code 0 only when it passed.
//   kit_report total <results folder>
//     Prints and appends to summary.txt "N passed, N failed, N skipped",
//     summed over counts.txt; exit code 0 only when nothing failed.
//   kit_report run <minutes> <log> <program> [arguments...]
//     Runs the program with its output and errors in <log> and gives its
//     exit code. One still running after <minutes> is ended, with every
//     process it started, and noted in the log (exit code kTimedOut): a
//     hung program must not hold up the whole kit.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scoped_handle.h"

namespace {

constexpr UINT kChineseCodePage = 936;
// The exit code of a program that was ended for running too long.
constexpr DWORD kTimedOut = 1;
constexpr DWORD kMillisecondsPerMinute = 60 * 1000;

bool ReadAll(const std::string& path, std::string* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
    std::fclose(file);
    return true;
}

bool Append(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

// The XML entities gtest writes in attribute values.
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
        else if (!entity.empty() && entity[0] == '#') {
            long code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                            ? std::strtol(entity.c_str() + 2, nullptr, 16)
                            : std::strtol(entity.c_str() + 1, nullptr, 10);
            out += code == '\n' || code == '\r' ? ' ' : static_cast<char>(code);
        } else {
            out += text.substr(i, end - i + 1);
        }
        i = end;
    }
    return out;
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

struct Counts {
    long passed = 0, failed = 0, skipped = 0;
};

// Counts the <testcase> elements of a gtest report; `lines` gets one line
// per failed or skipped case.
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

std::string CountText(const Counts& c) {
    return std::to_string(c.passed) + " passed, " + std::to_string(c.failed) + " failed, " +
           std::to_string(c.skipped) + " skipped";
}

int Program(const std::string& name, const std::string& report, long exitCode, const std::string& results) {
    std::string xml, lines;
    Counts counts;
    std::string problem;
    if (!ReadAll(report, &xml)) {
        problem = "no JUnit report was written";
    } else {
        counts = CountReport(xml, &lines);
        if (counts.passed + counts.failed + counts.skipped == 0) problem = "the report holds no test case";
    }
    if (problem.empty() && exitCode != 0 && counts.failed == 0) {
        problem = "it ended with exit code " + std::to_string(exitCode);
    }
    if (!problem.empty()) {
        ++counts.failed;
        lines += "  failed:  " + name + ": " + problem + "\r\n";
    }
    const bool passed = counts.failed == 0;
    const std::string line = std::string(passed ? "PASS " : "FAIL ") + name + " (" + CountText(counts) + ")";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    bool written = Append(results + "\\counts.txt", name + " " + std::to_string(counts.passed) + " " +
                                                        std::to_string(counts.failed) + " " +
                                                        std::to_string(counts.skipped) + "\r\n") &&
                   Append(results + "\\summary.txt", line + "\r\n" + lines);
    if (!written) std::fprintf(stderr, "kit_report: cannot write into %s\n", results.c_str());
    return passed && written ? 0 : 1;
}

int Total(const std::string& results) {
    std::string text;
    Counts total;
    if (ReadAll(results + "\\counts.txt", &text)) {
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            char name[260];
            long p = 0, f = 0, s = 0;
            if (std::sscanf(line.c_str(), "%259s %ld %ld %ld", name, &p, &f, &s) == 4) {
                total.passed += p;
                total.failed += f;
                total.skipped += s;
            }
        }
    }
    // No program counted at all is a failure, not an empty success.
    if (total.passed + total.failed + total.skipped == 0) total.failed = 1;
    const std::string line = CountText(total);
    std::printf("%s\n", line.c_str());
    Append(results + "\\summary.txt", "\r\n" + line + "\r\n");
    return total.failed == 0 ? 0 : 1;
}


// One argument as the C runtime's command-line parser reads it back: as it
// is when it holds no space, tab or quote, else quoted, with the
// backslashes before a quote (or the closing one) doubled.
std::string Quoted(const std::string& argument) {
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

using Handle = testsupport::ScopedHandle;

int Run(long minutes, const std::string& log, int count, char** arguments) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    Handle output(CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    Handle input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.valid()) {
        std::fprintf(stderr, "kit_report: cannot write %s\n", log.c_str());
        return 1;
    }
    std::string commandLine;
    for (int i = 0; i < count; ++i) commandLine += (i ? " " : "") + Quoted(arguments[i]);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.valid() ? input.get() : nullptr;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION started = {};
    // Started held, so that it is in the job before it can start anything.
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &started)) {
        std::fprintf(stderr, "kit_report: cannot start %s (error %lu)\n", arguments[0], GetLastError());
        return 1;
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    Handle job(CreateJobObjectA(nullptr, nullptr));
    const bool inJob = job.valid() && AssignProcessToJobObject(job.get(), process.get());
    ResumeThread(thread.get());
    const DWORD bound = minutes > 0 ? static_cast<DWORD>(minutes) * kMillisecondsPerMinute : INFINITE;
    if (WaitForSingleObject(process.get(), bound) == WAIT_TIMEOUT) {
        if (inJob) {
            TerminateJobObject(job.get(), kTimedOut);
        } else {
            TerminateProcess(process.get(), kTimedOut);
        }
        WaitForSingleObject(process.get(), INFINITE);
        const std::string after = std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
        const std::string note =
            "\r\nkit_report: still running after " + after + ": ended, with the processes it started\r\n";
        DWORD written = 0;
        WriteFile(output.get(), note.data(), static_cast<DWORD>(note.size()), &written, nullptr);
        std::printf("%s was still running after %s and was ended\n", arguments[0], after.c_str());
        return static_cast<int>(kTimedOut);
    }
    DWORD exitCode = kTimedOut;
    GetExitCodeProcess(process.get(), &exitCode);
    return static_cast<int>(exitCode);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "acp" && argc == 2) {
        std::printf("%u\n", GetACP());
        return GetACP() == kChineseCodePage ? 0 : 1;
    }
    if (mode == "program" && argc == 6) return Program(argv[2], argv[3], std::atol(argv[4]), argv[5]);
    if (mode == "total" && argc == 3) return Total(argv[2]);
    if (mode == "run" && argc >= 5) return Run(std::atol(argv[2]), argv[3], argc - 4, argv + 4);
    std::fprintf(stderr,
                 "usage: kit_report acp\n"
                 "       kit_report program <name> <report.xml> <exit code> <results folder>\n"
                 "       kit_report total <results folder>\n"
                 "       kit_report run <minutes> <log> <program> [arguments...]\n");
    return 2;
}
