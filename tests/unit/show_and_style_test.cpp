#include <gtest/gtest.h>

#include "message/message_style.h"
#include "process/show_mode.h"

namespace {

TEST(ShowMode, MapsToTheSystemShowCommandsAndClamps) {
    // SW_HIDE 0, SW_SHOWNORMAL 1, SW_SHOWMINIMIZED 2, SW_SHOWMAXIMIZED 3,
    // SW_SHOWNOACTIVATE 4, SW_MINIMIZE 6.
    const int expected[][2] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2},
                               {4, 3},  {5, 4}, {6, 6}, {7, 6}, {100, 6}};
    for (const auto& pair : expected) {
        EXPECT_EQ(ShowModeToCommand(pair[0]), pair[1]) << "mode " << pair[0];
    }
}

TEST(ShowMode, ShellOpenHasItsOwnNumbering) {
    EXPECT_EQ(ShellShowToCommand(1), 0);  // SW_HIDE
    EXPECT_EQ(ShellShowToCommand(2), 7);  // SW_SHOWMINNOACTIVE
    for (int show : {0, 3, -1, 6}) EXPECT_EQ(ShellShowToCommand(show), 1) << show;
}

TEST(MessageStyle, TaskModalIsAddedUnlessSystemModal) {
    EXPECT_EQ(CompleteStyle(kStyleWarningOk), 0x42030u);
    EXPECT_EQ(CompleteStyle(kStyleQuestionOkCancel), 0x42041u);
    EXPECT_EQ(CompleteStyle(kStyleInfoOk), 0x42040u);
    EXPECT_EQ(CompleteStyle(0x1030), 0x1030u);
    EXPECT_EQ(CompleteStyle(0x2000), 0x2000u);
}

TEST(MessageStyle, ButtonIdentifiersBecomeResults) {
    // IDOK..IDNO are 1..7; anything else, a failed box's 0 included, is OK.
    const int expected[][2] = {{1, kResultOk},     {2, kResultCancel}, {3, kResultAbort},
                               {4, kResultRetry},  {5, kResultIgnore}, {6, kResultYes},
                               {7, kResultNo},     {0, kResultOk},     {11, kResultOk},
                               {-1, kResultOk}};
    for (const auto& pair : expected) {
        EXPECT_EQ(ToMessageResult(pair[0]), pair[1]) << "button " << pair[0];
    }
}

}  // namespace
