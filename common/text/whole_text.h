// Reading a text that a system call writes into the caller's buffer, so that
// it is always taken whole: the buffer grows until the text fits, and a text
// that never fits is refused, never cut.
#pragma once

#include <algorithm>
#include <string>

#include "text/ansi_text.h"

// More than any path the system handles (32767 UTF-16 units, at most two
// bytes each in code page 936) needs: a text that needs more is refused.
constexpr unsigned long kLongestSystemText = 65536;

// `fill(buffer, capacity)` is one call of the system's that fills `buffer`,
// `capacity` bytes long. It returns 0 when it fails, the text's length
// (without its terminating zero) when the text fit, and otherwise the size
// it needs, counted with or without the terminator (Wine's
// GetFinalPathNameByHandleA leaves it out), or `capacity` itself for a text
// it cut (GetModuleFileNameA). A call may also stop one byte short of the
// buffer's end, before a double-byte character that does not fit, and
// report that cut text as whole (Wine's GetModuleFileNameA does): a text is
// only taken from a buffer that had a byte to spare after its terminator.
// Returns the whole text, or the empty text when the call fails or the text
// would need more than kLongestSystemText bytes.
// The same for a call that writes characters of type `Char` (UTF-16 units
// for the wide calls), `capacity` counting characters.
template <typename Char, typename Fill>
std::basic_string<Char> ReadWholeTextOf(Fill fill) {
    unsigned long capacity = 262;  // a path of MAX_PATH bytes, its terminator and a byte to spare
    for (;;) {
        std::basic_string<Char> buffer(capacity, Char());
        const unsigned long length = fill(&buffer[0], capacity);
        if (length == 0) return std::basic_string<Char>();
        if (length + 1 < capacity) {
            buffer.resize(length);
            return buffer;
        }
        if (capacity >= kLongestSystemText) return std::basic_string<Char>();
        // The size asked for and a byte to spare, or twice as much for a
        // call that only cuts.
        capacity = std::min(kLongestSystemText, std::max(length + 2, capacity * 2));
    }
}

template <typename Fill>
AnsiText ReadWholeText(Fill fill) {
    return ReadWholeTextOf<char>(fill);
}
