#include "message_box.h"

#include <windows.h>

MessageResult ShowMessage(const AnsiText& text, MessageStyle style, const AnsiText& title) {
    int button = MessageBoxA(nullptr, text.c_str(), title.c_str(), CompleteStyle(style));
    return ToMessageResult(button);
}
