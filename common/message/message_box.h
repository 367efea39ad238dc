// The system's standard message box, through its narrow (ANSI) call.
#pragma once

#include "message/message_style.h"
#include "text/ansi_text.h"

// Shows `text` under `title` and waits for the user. A box the system cannot
// show returns kResultOk.
MessageResult ShowMessage(const AnsiText& text, MessageStyle style, const AnsiText& title);
