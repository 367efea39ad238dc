// Message box style completion and result codes, independent of the system
// headers so they can be tested anywhere.
#pragma once

#include <cstdint>

using MessageStyle = std::uint32_t;

// The styles the programs pass.
constexpr MessageStyle kStyleWarningOk = 0x40030;    // OK, exclamation, topmost
constexpr MessageStyle kStyleQuestionOkCancel = 0x40041;  // OK/Cancel, information, topmost
constexpr MessageStyle kStyleInfoOk = 0x40040;       // OK, information, topmost

// The button that closed a box.
enum MessageResult : int {
    kResultOk = 0,  // also any result not listed
    kResultCancel = 1,
    kResultAbort = 2,
    kResultRetry = 3,
    kResultIgnore = 4,
    kResultYes = 5,
    kResultNo = 6,
};

// Adds the task-modal bit unless the system-modal bit is set.
MessageStyle CompleteStyle(MessageStyle style);

// Maps the system's button identifier (IDOK ... IDNO) to a MessageResult.
MessageResult ToMessageResult(int buttonId);
