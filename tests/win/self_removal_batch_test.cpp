// The batch self-removal that stands in for a script host which may have
// started on "tem.vbs", run by the system's interpreter with its pause
// replaced by host_stand_in.exe: each pause notes which files are there and,
// at the pause a case names, deletes the copy or the script as the host's
// script would, noting whether it found the file already gone (where the
// host would show its error box). The host's clock is thus the script's own
// pauses, and every case runs the same on a busy machine as on an idle one.
#include <windows.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "process/process.h"
#include "removal_scripts.h"
#include "uninstall_texts.h"

using namespace testsupport;

namespace {

struct HostCase {
    const char* name;
    int copyAt;    // the pause at which the host deletes the copy; 0: never
    int scriptAt;  // the pause at which it deletes "tem.vbs"; 0: never
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

// What the stand-in notes, pause by pause, when the batch script leaves
// everything to the host until the host is done or its time is over.
std::string ExpectedLog(const HostCase& c) {
    const int waitForHost = kSelfRemovalBatchTries - 1;      // pauses before the copy is looked at
    const int waitBetween = 2 * kSelfRemovalBatchTries - 1;  // before the script is, the copy gone
    std::string log;
    bool copy = true;
    bool script = true;
    for (int pause = 1;; ++pause) {
        log += std::string(copy ? "c" : "-") + (script ? "s" : "-") + "\r\n";
        if (pause == c.copyAt) {
            log += "deleted copy\r\n";
            copy = false;
        }
        if (pause == c.scriptAt) {
            log += "deleted script\r\n";
            script = false;
        }
        if (!script) break;
        if (pause >= waitForHost && copy) break;
        if (pause >= waitBetween) break;
    }
    return log;
}

// Set through the wide call: Wine's narrow one cuts a value that holds
// double-byte characters.
void SetVariable(const wchar_t* name, const std::string& value) {
    wchar_t wide[MAX_PATH * 2] = {};
    MultiByteToWideChar(CP_ACP, 0, value.c_str(), -1, wide, MAX_PATH * 2);
    SetEnvironmentVariableW(name, wide);
}

class SelfRemovalBatchTest : public testing::TestWithParam<HostCase> {
protected:
    void TearDown() override {
        for (const wchar_t* name : {L"HOST_LOG", L"HOST_COPY", L"HOST_SCRIPT", L"HOST_COPY_AT", L"HOST_SCRIPT_AT"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
        RemoveTree(folder_);
    }
    std::string folder_;
};

// No host meets a file gone, and in the end the copy, "tem.vbs" (hidden, as
// the copy leaves it) and the batch script are all gone.
TEST_P(SelfRemovalBatchTest, LeavesBothFilesToTheHostThenRemovesWhatIsLeft) {
    const HostCase& c = GetParam();
    folder_ = MakeFreshFolder(std::string("self-removal batch\\") + c.name);
    ASSERT_FALSE(folder_.empty());
    const std::string d = folder_ + "\\";
    const std::string copy = d + kRelocatedCopyName;
    const std::string script = d + kSelfRemovalScriptName;
    const std::string batch = d + kSelfRemovalBatchName;
    const std::string log = JoinPath(kTestsRoot, std::string("host-stand-in-") + c.name + ".log");
    DeleteFileA(log.c_str());
    DeleteFileA((log + ".count").c_str());
    ASSERT_TRUE(WriteBytes(copy, "MZ"));
    ASSERT_TRUE(WriteBytes(script, "five lines"));
    ASSERT_TRUE(SetFileAttributesA(script.c_str(), FILE_ATTRIBUTE_HIDDEN));
    AnsiText text;
    ASSERT_TRUE(SelfRemovalBatch(copy, script, batch, BinPath("host_stand_in.exe"), &text));
    ASSERT_TRUE(WriteBytes(batch, text));
    SetVariable(L"HOST_LOG", log);
    SetVariable(L"HOST_COPY", copy);
    SetVariable(L"HOST_SCRIPT", script);
    SetVariable(L"HOST_COPY_AT", std::to_string(c.copyAt));
    SetVariable(L"HOST_SCRIPT_AT", std::to_string(c.scriptAt));

    ASSERT_TRUE(RunBatchScript(batch, true));
    Bytes noted;
    ReadBytes(log, &noted);
    EXPECT_EQ(noted, ExpectedLog(c));
    EXPECT_EQ(noted.find("gone"), std::string::npos) << "the host found a file gone";
    EXPECT_FALSE(Exists(copy)) << "the copy stayed";
    EXPECT_FALSE(Exists(script)) << "tem.vbs stayed";
    EXPECT_FALSE(Exists(batch)) << "the batch script stayed";
    DeleteFileA(log.c_str());
    DeleteFileA((log + ".count").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SelfRemovalBatchTest,
    testing::Values(
        // The host ran through at once: the batch script ends at its next look.
        HostCase{"host_runs_through", 1, 1},
        // No host ever started: both files go after the host's time.
        HostCase{"no_host", 0, 0},
        // A slow host, its copy deleted just within its time and its script
        // well after: the wait goes on while the copy is gone.
        HostCase{"slow_host", kSelfRemovalBatchTries - 1, kSelfRemovalBatchTries + 15},
        // The host stopped after deleting the copy: the script goes once the
        // longer wait is over.
        HostCase{"host_stopped_after_the_copy", kSelfRemovalBatchTries - 1, 0}),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
