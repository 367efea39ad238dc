// ShowMessage under Wine: the exact style, owner and bytes reach the
// system's MessageBoxA, the box shows those bytes with the buttons and icon
// the style asks for, and each way of closing it gives the documented
// result. A second thread of this process plays the user.
#include <windows.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "import_swap.h"
#include "message/message_box.h"
#include "message_boxes.h"

using namespace testsupport;

namespace {

// "卸载 乗" and "确定要完全移除 乗 吗？": 乗 is 0x81 0x5C, a second byte that
// is a backslash.
const std::string kTitle = "\xD0\xB6\xD4\xD8 \x81\x5C";
const std::string kText =
    "\xC8\xB7\xB6\xA8\xD2\xAA\xCD\xEA\xC8\xAB\xD2\xC6\xB3\xFD \x81\x5C \xC2\xF0\xA3\xBF";

constexpr DWORD kBoxTimeoutMs = kHungMs;

// The topmost bit cannot be read back from a box under Wine (see
// ComparableStyleBits); the recorder below shows that it reaches the
// system, and on Windows the shown box has it.

// --- What reaches the system: the test program's import of MessageBoxA is
// redirected to a recorder that passes the call on.
using MessageBoxAFn = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);

struct SystemCall {
    HWND owner;
    std::string text, title;
    UINT style;
};

MessageBoxAFn gRealMessageBoxA = nullptr;
std::vector<SystemCall> gSystemCalls;

int WINAPI RecordMessageBoxA(HWND owner, LPCSTR text, LPCSTR title, UINT style) {
    gSystemCalls.push_back({owner, text ? text : "", title ? title : "", style});
    return gRealMessageBoxA(owner, text, title, style);
}

// The buttons, icon and topmost bit of a style, which the shown box reveals.
constexpr UINT kShownStyleBits = MB_TYPEMASK | MB_ICONMASK | MB_TOPMOST;

struct BoxCase {
    const char* name;
    MessageStyle style;  // as the programs pass it
    UINT reaching;       // what must reach MessageBoxA, written out
    BoxAction action;
    MessageResult expected;
};

// The programs' own styles, and beside each the exact value the system must
// get: OK or OK/Cancel, the icon, topmost, task-modal.
const BoxCase kBoxCases[] = {
    {"WarningOk", kStyleWarningOk, 0x42030, BoxAction::kOk, kResultOk},
    {"InfoOk", kStyleInfoOk, 0x42040, BoxAction::kOk, kResultOk},
    {"QuestionOk", kStyleQuestionOkCancel, 0x42041, BoxAction::kOk, kResultOk},
    {"QuestionCancel", kStyleQuestionOkCancel, 0x42041, BoxAction::kCancel, kResultCancel},
    {"QuestionEscape", kStyleQuestionOkCancel, 0x42041, BoxAction::kEscape, kResultCancel},
    {"QuestionCaptionClose", kStyleQuestionOkCancel, 0x42041, BoxAction::kSysClose, kResultCancel},
};

class ShowMessageTest : public testing::TestWithParam<BoxCase> {
protected:
    static void SetUpTestSuite() {
        gRealMessageBoxA = reinterpret_cast<MessageBoxAFn>(
            SwapImport("user32.dll", "MessageBoxA", reinterpret_cast<void*>(RecordMessageBoxA)));
    }
    static void TearDownTestSuite() {
        if (gRealMessageBoxA) {
            SwapImport("user32.dll", "MessageBoxA", reinterpret_cast<void*>(gRealMessageBoxA));
        }
    }
    void SetUp() override {
        ASSERT_NE(gRealMessageBoxA, nullptr) << "MessageBoxA is not imported by name";
        gSystemCalls.clear();
    }
};

TEST_P(ShowMessageTest, ShowsTheBytesAndStyleAndReturnsTheButton) {
    const BoxCase& c = GetParam();
    bool found = false, gone = false;
    MessageBoxView view;
    std::thread user([&] {
        HWND box = WaitForMessageBox(kBoxTimeoutMs, GetCurrentProcessId());
        if (!box) return;
        found = ReadMessageBox(box, &view);
        ActOnMessageBox(box, c.action);
        gone = WaitForWindowGone(box, kBoxTimeoutMs);
        // Never leave the test thread blocked in a box that did not close.
        if (!gone) EndDialog(box, IDABORT);
    });
    MessageResult result = ShowMessage(kText, c.style, kTitle);
    user.join();

    ASSERT_EQ(gSystemCalls.size(), 1u);
    const SystemCall& call = gSystemCalls[0];
    EXPECT_EQ(call.style, c.reaching) << std::hex << "passed 0x" << call.style;
    EXPECT_EQ(call.owner, nullptr);
    EXPECT_EQ(ToHex(call.title), ToHex(kTitle));
    EXPECT_EQ(ToHex(call.text), ToHex(kText));

    ASSERT_TRUE(found) << "no message box appeared";
    EXPECT_EQ(ToHex(view.title), ToHex(kTitle));
    EXPECT_EQ(ToHex(view.text), ToHex(kText));
    EXPECT_EQ(view.style & ComparableStyleBits(), c.reaching & kShownStyleBits & ComparableStyleBits()) << std::hex << "shown as 0x" << view.style;
    EXPECT_TRUE(gone) << "the action did not close the box";
    EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Styles, ShowMessageTest, testing::ValuesIn(kBoxCases),
                         [](const testing::TestParamInfo<BoxCase>& info) {
                             return std::string(info.param.name);
                         });

struct LoggedBox {
    std::string title, text, action;
    std::uint32_t style;
};

std::vector<LoggedBox> ParseDriverLog(const Bytes& log) {
    std::vector<LoggedBox> boxes;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        LoggedBox box;
        std::string style;
        fields >> box.title >> box.text >> style >> box.action;
        box.style = static_cast<std::uint32_t>(std::stoul(style.empty() ? "0" : style, nullptr, 16));
        boxes.push_back(box);
    }
    return boxes;
}

// The standalone driver that the uninstaller's end-to-end tests use, seeing
// this process's boxes from outside (where the icon is told by its pixels).
TEST(MessageBoxDriverTest, AnswersBoxesOfAnotherProcessInOrderAndLogsThem) {
    std::string folder = MakeFreshFolder("message-box-driver");
    ASSERT_FALSE(folder.empty());
    std::string log = JoinPath(folder, "boxes.log");
    Process driver;
    ASSERT_TRUE(driver.Start("\"" + BinPath("message_box_driver.exe") + "\" \"" + log + "\" 120000 " +
                             std::to_string(GetCurrentProcessId()) + " ok ok close"));
    ASSERT_TRUE(WaitUntil([&] { return Exists(log); }, kHungMs)) << "the driver did not start";

    EXPECT_EQ(ShowMessage(kText, kStyleWarningOk, kTitle), kResultOk);
    EXPECT_EQ(ShowMessage("2", kStyleInfoOk, kTitle), kResultOk);
    EXPECT_EQ(ShowMessage("3", kStyleQuestionOkCancel, ""), kResultCancel);
    ASSERT_TRUE(driver.Wait(kHungMs));
    EXPECT_EQ(driver.exitCode(), 0u);

    Bytes bytes;
    ASSERT_TRUE(ReadBytes(log, &bytes));
    std::vector<LoggedBox> boxes = ParseDriverLog(bytes);
    ASSERT_EQ(boxes.size(), 3u) << bytes;
    const LoggedBox expected[] = {
        {ToHex(kTitle), ToHex(kText), "ok", 0x40030},
        {ToHex(kTitle), "32", "ok", 0x40040},
        {"-", "33", "close", 0x40041},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].title, expected[i].title);
        EXPECT_EQ(boxes[i].text, expected[i].text);
        EXPECT_EQ(boxes[i].style & ComparableStyleBits(), expected[i].style & ComparableStyleBits());
        EXPECT_EQ(boxes[i].action, expected[i].action);
    }
    RemoveTree(folder);
}

// A box whose thread is busy for a while right after showing it (on a
// fresh machine, the first paint of a new font can take seconds): once that
// thread has read no message for 5 s the system counts it as hung, and the
// driver must still read the box in full. The hook holds the box's first
// paint until the driver has started and had time to read.
std::atomic<bool> gPaintHeld{false};
HANDLE gHoldStarted = nullptr;
HANDLE gDriverStarted = nullptr;

LRESULT CALLBACK HoldFirstPaint(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_PAINT && !gPaintHeld) {
        char className[16] = {};
        GetClassNameA(message->hwnd, className, sizeof className);
        if (lstrcmpA(className, "#32770") == 0) {
            gPaintHeld = true;
            SetEvent(gHoldStarted);
            WaitForSingleObject(gDriverStarted, kHungMs);
            Sleep(2000);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(MessageBoxDriverTest, ReadsTheBoxOfAThreadHeldUpAfterShowingIt) {
    std::string folder = MakeFreshFolder("message-box-driver-held");
    ASSERT_FALSE(folder.empty());
    std::string log = JoinPath(folder, "boxes.log");
    gPaintHeld = false;
    gHoldStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    gDriverStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(gHoldStarted && gDriverStarted);
    MessageResult result = kResultCancel;
    std::thread program([&] {
        HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, HoldFirstPaint, nullptr, GetCurrentThreadId());
        result = ShowMessage(kText, kStyleInfoOk, kTitle);
        if (hook) UnhookWindowsHookEx(hook);
    });
    // Past the 5 s, so the driver meets a thread the system counts as hung.
    bool held = WaitForSingleObject(gHoldStarted, kHungMs) == WAIT_OBJECT_0;
    if (held) Sleep(5500);
    Process driver;
    bool started = held && driver.Start("\"" + BinPath("message_box_driver.exe") + "\" \"" + log + "\" 120000 " +
                                        std::to_string(GetCurrentProcessId()) + " ok");
    SetEvent(gDriverStarted);
    bool ended = started && driver.Wait(kHungMs);
    if (!ended) {
        // Never leave the program thread in a box nobody answers.
        for (HWND box : FindMessageBoxes(GetCurrentProcessId())) EndDialog(box, IDABORT);
    }
    program.join();
    CloseHandle(gHoldStarted);
    CloseHandle(gDriverStarted);
    ASSERT_TRUE(held) << "the box was never painted";
    ASSERT_TRUE(ended) << "the driver did not start or end";
    EXPECT_EQ(driver.exitCode(), 0u);
    EXPECT_EQ(result, kResultOk);

    Bytes bytes;
    ASSERT_TRUE(ReadBytes(log, &bytes));
    std::vector<LoggedBox> boxes = ParseDriverLog(bytes);
    ASSERT_EQ(boxes.size(), 1u) << bytes;
    EXPECT_EQ(boxes[0].text, ToHex(kText));
    EXPECT_EQ(boxes[0].style & ComparableStyleBits(),
              static_cast<std::uint32_t>(MB_OK | MB_ICONINFORMATION | MB_TOPMOST) & ComparableStyleBits())
        << std::hex << "shown as 0x" << boxes[0].style;
    RemoveTree(folder);
}

TEST(MessageBoxDriverTest, LogsTimeoutWhenNoBoxComes) {
    std::string folder = MakeFreshFolder("message-box-driver-idle");
    ASSERT_FALSE(folder.empty());
    std::string log = JoinPath(folder, "boxes.log");
    RunResult run = RunAndWait("\"" + BinPath("message_box_driver.exe") + "\" \"" + log + "\" 300 " +
                                   std::to_string(GetCurrentProcessId()) + " ok",
                               kHungMs);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 2u);
    Bytes lines;
    ASSERT_TRUE(ReadBytes(log, &lines));
    EXPECT_EQ(lines, "timeout\n");
    RemoveTree(folder);
}

// A dialog of a program that is not under test (here this process's own,
// standing for Explorer's "format the disk" prompt or a security warning)
// is neither found nor answered: the driver, told to answer the boxes of a
// program under test that shows none, waits out its time and leaves it;
// the reader finds it by its process or by its image's name only.
TEST(MessageBoxDriverTest, LeavesAForeignDialogAlone) {
    std::string folder = MakeFreshFolder("message-box-driver-foreign");
    ASSERT_FALSE(folder.empty());
    std::string log = JoinPath(folder, "boxes.log");
    Process underTest;
    ASSERT_TRUE(underTest.Start("\"" + BinPath("sleeper.exe") + "\" 60000"));
    // Static: a thread left in a box that never appeared may outlive the case.
    static MessageResult result;
    result = kResultOk;
    std::thread foreign([] { result = ShowMessage(kText, kStyleQuestionOkCancel, kTitle); });
    HWND box = WaitForMessageBox(kHungMs, GetCurrentProcessId());
    if (!box) {
        ADD_FAILURE() << "the foreign dialog did not appear";
        foreign.detach();
        return;
    }

    char image[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, image, sizeof image);
    const std::string ownName = std::string(image).substr(std::string(image).rfind('\\') + 1);
    EXPECT_EQ(FindMessageBoxes(BoxOwners{{underTest.id()}, {"\xD0\xB6\xD4\xD8.exe"}}), std::vector<HWND>{});
    EXPECT_EQ(FindMessageBoxes(BoxOwners{{}, {ownName}}), std::vector<HWND>{box}) << "not found by its image";
    RunResult run = RunAndWait("\"" + BinPath("message_box_driver.exe") + "\" \"" + log + "\" 1500 " +
                                   std::to_string(underTest.id()) + " ok",
                               kHungMs);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 2u) << "the driver answered a box";
    EXPECT_TRUE(IsWindow(box) && IsWindowVisible(box)) << "the foreign dialog was closed";
    Bytes lines;
    EXPECT_TRUE(ReadBytes(log, &lines));
    EXPECT_EQ(lines, "timeout\n");

    ActOnMessageBox(box, BoxAction::kCancel);
    if (!WaitForWindowGone(box, kHungMs)) EndDialog(box, IDABORT);
    foreign.join();
    EXPECT_EQ(result, kResultCancel);
    underTest.Kill();
    RemoveTree(folder);
}

}  // namespace
