#include "message_style.h"

namespace {
constexpr MessageStyle kSystemModal = 0x1000;
constexpr MessageStyle kTaskModal = 0x2000;
}  // namespace

MessageStyle CompleteStyle(MessageStyle style) {
    return (style & kSystemModal) ? style : (style | kTaskModal);
}

MessageResult ToMessageResult(int buttonId) {
    // IDOK=1, IDCANCEL=2, IDABORT=3, IDRETRY=4, IDIGNORE=5, IDYES=6, IDNO=7.
    switch (buttonId) {
        case 2: return kResultCancel;
        case 3: return kResultAbort;
        case 4: return kResultRetry;
        case 5: return kResultIgnore;
        case 6: return kResultYes;
        case 7: return kResultNo;
        default: return kResultOk;
    }
}
