// A failed property aborts, which libFuzzer reports as a crash with the input
// that caused it; the message says which property broke.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzz {

inline bool Lead(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// Calls `visit(pos, size)` for each character of `text` read from its start:
// a byte of 0x80 or above takes the byte after it along, when there is one.
template <typename Visit>
void ForEachChar(const std::string& text, Visit visit) {
    for (size_t pos = 0; pos < text.size();) {
        const size_t size = Lead(text[pos]) && pos + 1 < text.size() ? 2 : 1;
        visit(pos, size);
        pos += size;
    }
}

// True when the last character of `text` (read as above) is a lone lead byte.
inline bool EndsInLoneLead(const std::string& text) {
    bool lone = false;
    ForEachChar(text, [&](size_t pos, size_t size) { lone = size == 1 && Lead(text[pos]); });
    return lone;
}

// True when the last character of `text` is a single-byte backslash.
inline bool EndsInRealBackslash(const std::string& text) {
    bool backslash = false;
    ForEachChar(text, [&](size_t pos, size_t size) { backslash = size == 1 && text[pos] == '\\'; });
    return backslash;
}

}  // namespace fuzz
