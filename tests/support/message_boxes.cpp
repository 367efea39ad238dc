/*
 * Finds the message boxes of chosen processes or programs, reads each back as text plus MB_* style
 * bits, and answers it with posted messages. A waiting call polls an enumeration of the top-level
 * windows until a matching box turns up; its handle then goes to the reading and acting functions.
 * No state is kept between calls, and a box may close at any moment, so handles are checked again
 * at each stage.
 */
#include "message_boxes.h"

#include <algorithm>

#include "fixture.h"

namespace testsupport {

namespace {

// ReadMessageBox looks the message text up by this id; 0xFFFF is -1 in 16 bits, the usual id of a
// static control that is never addressed.
constexpr int kTextStaticId = 0xFFFF;

// Passed through EnumWindows as its LPARAM. Both pointers borrow from FindMessageBoxes, which
// outlives the enumeration because EnumWindows returns only after the last callback.
struct FindState {
    const BoxOwners* owners;
    std::vector<HWND>* found;
};

// The file the process runs from; empty when it cannot be told.
std::string ImageOfProcess(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return std::string();
    char path[MAX_PATH * 2] = {};
    // Goes in as the buffer's capacity and comes back as the length without the terminator, so the
    // result is built from exactly that many bytes.
    DWORD size = sizeof path;
    const bool ok = QueryFullProcessImageNameA(process, 0, path, &size) != FALSE;
    CloseHandle(process);
    return ok ? std::string(path, size) : std::string();
}

// Returns TRUE on every path, since FALSE would stop the enumeration and lose the boxes still to
// come.
BOOL CALLBACK CollectBox(HWND window, LPARAM param) {
    auto* state = reinterpret_cast<FindState*>(param);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    // #32770 is the class of all standard dialogs, so any visible dialog of a matching owner is
    // collected, not just message boxes.
    if (lstrcmpA(className, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    const bool byId = std::find(state->owners->processIds.begin(), state->owners->processIds.end(), owner) !=
                      state->owners->processIds.end();
    // The image is read only where a name could match.
    if (byId || (!state->owners->imageNames.empty() && OwnsBox(*state->owners, owner, ImageOfProcess(owner)))) {
        state->found->push_back(window);
    }
    return TRUE;
}

std::string WindowTextBytes(HWND window) {
    if (!window) return std::string();
    int length = GetWindowTextLengthA(window);
    // One byte more than the reported length, for the terminator. That length may exceed the real
    // text, so the string is cut afterwards to what was copied.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(window, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

bool ButtonShown(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    // Tests the button's own style bit; IsWindowVisible would also depend on the box being
    // visible.
    return button && (GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE);
}

// The MB_* button set from the buttons the box shows.
std::uint32_t ButtonStyle(HWND box) {
    // Bit n stands for the button with id n. Yes (6) and No (7) give 0xC0, which equals only the
    // MB_YESNO entry; with Cancel (2) it is 0xC4, MB_YESNOCANCEL.
    unsigned shown = 0;
    for (int id = IDOK; id <= IDNO; ++id) {
        if (ButtonShown(box, id)) shown |= 1u << id;
    }
    struct Set {
        unsigned buttons;
        std::uint32_t style;
    };
    static const Set sets[] = {
        {1u << IDOK, MB_OK},
        {(1u << IDOK) | (1u << IDCANCEL), MB_OKCANCEL},
        {(1u << IDABORT) | (1u << IDRETRY) | (1u << IDIGNORE), MB_ABORTRETRYIGNORE},
        {(1u << IDYES) | (1u << IDNO) | (1u << IDCANCEL), MB_YESNOCANCEL},
        {(1u << IDYES) | (1u << IDNO), MB_YESNO},
        {(1u << IDRETRY) | (1u << IDCANCEL), MB_RETRYCANCEL},
    };
    for (const Set& set : sets) {
        if (set.buttons == shown) return set.style;
    }
    // Reached when the set matches no entry: a Cancel/Try Again/Continue box shows only Cancel
    // within the scanned ids.
    return kButtonsUnknown;
}

struct IconSearch {
    HWND found;
};

BOOL CALLBACK FindIconStatic(HWND child, LPARAM param) {
    char className[16] = {};
    GetClassNameA(child, className, sizeof className);
    // The static's type is a number in the low style bits, not a set of flags, so it is masked out
    // and compared whole.
    if (lstrcmpiA(className, "Static") == 0 &&
        (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        reinterpret_cast<IconSearch*>(param)->found = child;
        // Stops the enumeration at the first icon control.
        return FALSE;
    }
    return TRUE;
}

struct Icon {
    LPCSTR id;
    std::uint32_t style;
};

const Icon kIcons[] = {
    {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
    {IDI_ASTERISK, MB_ICONINFORMATION},
    {IDI_HAND, MB_ICONERROR},
    {IDI_QUESTION, MB_ICONQUESTION},
};

// A 32-bit top-down DIB section selected into a memory DC.
class Pixels {
public:
    Pixels(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory. Together with 32-bit pixels, which
        // need no row padding, this lets at() use y * width_ + x.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_),
                                   nullptr, 0);
        if (dc_ && bitmap_) old_ = SelectObject(dc_, bitmap_);
    }
    ~Pixels() {
        // A bitmap must not be deleted while selected into a DC, so the old one goes back first.
        if (old_) SelectObject(dc_, old_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    bool valid() const { return bits_ != nullptr && old_ != nullptr; }
    HDC dc() const { return dc_; }
    // The top byte is unused in BI_RGB pixels and may hold anything, so it is masked off before
    // comparing.
    DWORD at(int x, int y) const { return bits_[y * width_ + x] & 0xFFFFFF; }
    // Writes through bits_ unchecked: call only when valid() holds.
    void Fill(DWORD color) {
        for (int i = 0; i < width_ * height_; ++i) bits_[i] = color;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    DWORD* bits_ = nullptr;
};

// Allows each colour channel to differ by up to 24: 0x80 against 0x98 passes, against 0x99 fails.
bool Near(DWORD a, DWORD b) {
    for (int shift = 0; shift < 24; shift += 8) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -24 || d > 24) return false;
    }
    return true;
}

// Under Wine icon handles belong to one process, so the handle of another
// process's box says nothing here. Its pixels on screen do: each candidate
// is drawn over the box's background colour and compared with what the
// screen shows, and a clear best match wins.
std::uint32_t IconStyleFromScreen(HWND iconStatic) {
    RECT rect;
    if (!GetWindowRect(iconStatic, &rect)) return kIconUnknown;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || width > 256 || height > 256) return kIconUnknown;
    // One pixel of the box's own background around the icon.
    Pixels shown(width + 2, height + 2);
    HDC screen = GetDC(nullptr);
    // The capture starts one pixel up and left of the icon, so (0, 0) is background and icon pixel
    // (x, y) lies at (x + 1, y + 1).
    bool captured = shown.valid() && screen &&
                    BitBlt(shown.dc(), 0, 0, width + 2, height + 2, screen, rect.left - 1,
                           rect.top - 1, SRCCOPY);
    if (screen) ReleaseDC(nullptr, screen);
    if (!captured) return kIconUnknown;
    const DWORD background = shown.at(0, 0);

    // One above the highest possible count, so the first candidate always becomes the best.
    int best = -1, bestMisses = width * height + 1, secondMisses = width * height + 1;
    for (int i = 0; i < static_cast<int>(sizeof kIcons / sizeof kIcons[0]); ++i) {
        Pixels drawn(width, height);
        if (!drawn.valid()) return kIconUnknown;
        drawn.Fill(background);
        DrawIconEx(drawn.dc(), 0, 0, LoadIconA(nullptr, kIcons[i].id), width, height, 0, nullptr,
                   DI_NORMAL);
        // GDI may batch drawing calls; without the flush the bits could be read before the icon is
        // in them.
        GdiFlush();
        int misses = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!Near(drawn.at(x, y), shown.at(x + 1, y + 1))) ++misses;
            }
        }
        if (misses < bestMisses) {
            secondMisses = bestMisses;
            bestMisses = misses;
            best = i;
        } else if (misses < secondMisses) {
            secondMisses = misses;
        }
    }
    const int area = width * height;
    // A 32x32 icon has area 1024: the best may miss at most 102 pixels, and the runner-up must
    // miss at least twice as many plus 51. With 40 misses for the best, the runner-up needs 131.
    if (best < 0 || bestMisses * 10 > area || secondMisses < 2 * bestMisses + area / 20) {
        return kIconUnknown;
    }
    return kIcons[best].style;
}

// The MB_ICON* value of the icon the box shows: 0 for none.
std::uint32_t IconStyle(HWND box) {
    IconSearch search = {nullptr};
    EnumChildWindows(box, FindIconStatic, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 0;
    DWORD_PTR shown = 0;
    // Not SMTO_ABORTIFHUNG: a box's thread held up for 5 s (a first paint
    // on a busy, fresh machine) counts as hung, and the answer comes anyway.
    if (!SendMessageTimeoutA(search.found, STM_GETICON, 0, 0, SMTO_NORMAL, kHungMs, &shown)) {
        return kIconUnknown;
    }
    if (shown == 0) return 0;
    // System icons are shared: in this process the box's handle is the one
    // LoadIcon(NULL, ...) gives.
    for (const Icon& icon : kIcons) {
        if (reinterpret_cast<DWORD_PTR>(LoadIconA(nullptr, icon.id)) == shown) return icon.style;
    }
    DWORD owner = 0;
    GetWindowThreadProcessId(box, &owner);
    // Within this process the handles are comparable, so a mismatch is final and the screen is not
    // consulted.
    if (owner == GetCurrentProcessId()) return kIconUnknown;
    // A freshly shown box may not be painted yet; on a busy machine that
    // can take a while.
    std::uint32_t style = kIconUnknown;
    // Also ends once the icon control is destroyed, so a box closed meanwhile does not use up the
    // whole timeout; the style then stays unknown.
    WaitUntil([&] { return !IsWindow(search.found) || (style = IconStyleFromScreen(search.found)) != kIconUnknown; },
              kHungMs, 50);
    return style;
}

// The low word of lParam is the repeat count and the scan code starts at bit 16; bits 30 and 31
// mark the key as previously down and now released. Escape, scan code 1, gives 0x00010001 and then
// 0xC0010001.
void PostKey(HWND target, WPARAM key) {
    UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    PostMessageA(target, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageA(target, WM_KEYUP, key, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

}  // namespace

bool OwnsBox(const BoxOwners& owners, DWORD processId, const std::string& image) {
    if (std::find(owners.processIds.begin(), owners.processIds.end(), processId) != owners.processIds.end()) {
        return true;
    }
    // The file name after the last separator; a double-byte character's
    // second byte may be 0x5C.
    size_t start = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        // Skips both bytes of a double-byte character, so a trail byte of 0x5C is not taken for a
        // separator.
        if (IsDBCSLeadByte(static_cast<BYTE>(image[i])) && i + 1 < image.size()) {
            ++i;
        } else if (image[i] == '\\') {
            start = i + 1;
        }
    }
    const std::string name = image.substr(start);
    for (const std::string& known : owners.imageNames) {
        // An empty name, as from an image that could not be read, matches nothing.
        if (!name.empty() && lstrcmpiA(name.c_str(), known.c_str()) == 0) return true;
    }
    return false;
}

std::vector<HWND> FindMessageBoxes(const BoxOwners& owners) {
    std::vector<HWND> found;
    FindState state = {&owners, &found};
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&state));
    return found;
}

std::vector<HWND> FindMessageBoxes(DWORD processId) { return FindMessageBoxes(BoxOwners{{processId}, {}}); }

bool ReadMessageBox(HWND window, MessageBoxView* view) {
    if (!IsWindow(window)) return false;
    *view = MessageBoxView();
    view->window = window;
    GetWindowThreadProcessId(window, &view->processId);
    view->title = WindowTextBytes(window);
    view->text = WindowTextBytes(GetDlgItem(window, kTextStaticId));
    view->style = ButtonStyle(window) | IconStyle(window);
    if (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) view->style |= MB_TOPMOST;
    // A box that closed during the reading may have left fields empty or partial, so the view
    // counts only when this returns true.
    return IsWindow(window) != FALSE;
}

HWND WaitForMessageBox(DWORD timeoutMs, DWORD processId, const std::vector<HWND>& skip) {
    return WaitForMessageBox(timeoutMs, BoxOwners{{processId}, {}}, skip);
}

// Returns null on timeout. Boxes in `skip` are passed over, so a caller can wait for the next one
// while an earlier one is still on screen.
HWND WaitForMessageBox(DWORD timeoutMs, const BoxOwners& owners, const std::vector<HWND>& skip) {
    HWND box = nullptr;
    WaitUntil(
        [&] {
            for (HWND candidate : FindMessageBoxes(owners)) {
                if (std::find(skip.begin(), skip.end(), candidate) == skip.end()) {
                    box = candidate;
                    return true;
                }
            }
            return false;
        },
        timeoutMs, 20);
    return box;
}

// Names match exactly, including case; on false `action` is left untouched.
bool ParseBoxAction(const std::string& name, BoxAction* action) {
    static const struct {
        const char* name;
        BoxAction action;
    } names[] = {
        {"ok", BoxAction::kOk},       {"cancel", BoxAction::kCancel},
        {"escape", BoxAction::kEscape}, {"close", BoxAction::kClose},
        {"sysclose", BoxAction::kSysClose},
    };
    for (const auto& entry : names) {
        if (name == entry.name) {
            *action = entry.action;
            return true;
        }
    }
    return false;
}

// Messages are posted, not sent, so this returns without waiting for the box to react. True does
// not mean it has closed; WaitForWindowGone tells that.
bool ActOnMessageBox(HWND window, BoxAction action) {
    if (!IsWindow(window)) return false;
    switch (action) {
        case BoxAction::kOk:
        case BoxAction::kCancel: {
            int id = action == BoxAction::kOk ? IDOK : IDCANCEL;
            // Has the form of a button's own click notification: id in the low word, BN_CLICKED in
            // the high word, the button's handle in lParam.
            return PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                reinterpret_cast<LPARAM>(GetDlgItem(window, id))) != FALSE;
        }
        case BoxAction::kEscape: {
            // The box's own message loop hands keys to the dialog manager,
            // which turns Escape into its cancel command.
            GUITHREADINFO thread = {};
            // GetGUIThreadInfo fails unless the size is set beforehand.
            thread.cbSize = sizeof thread;
            HWND target = window;
            // The key goes to the focused control, as typed input would, but only if that is the
            // box or inside it; otherwise to the box itself.
            if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) &&
                thread.hwndFocus && (thread.hwndFocus == window || IsChild(window, thread.hwndFocus))) {
                target = thread.hwndFocus;
            }
            PostKey(target, VK_ESCAPE);
            return true;
        }
        case BoxAction::kClose:
            return PostMessageA(window, WM_CLOSE, 0, 0) != FALSE;
        case BoxAction::kSysClose:
            // The command that the title bar's close button gives, one step before the WM_CLOSE
            // posted above.
            return PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
    }
    return false;
}

// A hidden window counts as gone too, in line with CollectBox, which ignores invisible ones.
bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
    return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs, 20);
}

}  // namespace testsupport
