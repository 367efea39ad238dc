// Expected values worked out from the rules alone. None of this calls the
// product code, and none of it copies the product's way of doing it: a
// property that took its expected value from the function it checks could
// never fail.
#pragma once

#include <string>
#include <vector>

#include "fuzz_check.h"

namespace fuzz {

using Texts = std::vector<std::string>;

// Where the scanning operations find `piece` in `text`: a plain byte search,
// each hit then kept only when a character starts there. Characters are
// counted afresh after each kept hit (the scan steps over a match whole), and
// a lead byte as the text's last byte is a character of its own.
inline std::vector<size_t> Occurrences(const std::string& text, const std::string& piece) {
    std::vector<size_t> kept;
    if (piece.empty()) return kept;
    size_t charStart = 0;  // the walk over the characters, never past the next hit
    size_t from = 0;
    for (;;) {
        const size_t hit = text.find(piece, from);
        if (hit == std::string::npos) return kept;
        while (charStart < hit) charStart += Lead(text[charStart]) && charStart + 1 < text.size() ? 2 : 1;
        if (charStart == hit) {
            kept.push_back(hit);
            charStart = from = hit + piece.size();
        } else {
            from = hit + 1;  // the hit began on the second byte of a character
        }
    }
}

// The text cut at each occurrence of the delimiter. An empty text has no
// members, an empty delimiter leaves the text whole, and the tail after the
// last occurrence is a member only when it is not empty.
inline Texts SplitByRules(const std::string& text, const std::string& delimiter) {
    if (text.empty()) return {};
    if (delimiter.empty()) return {text};
    Texts members;
    size_t start = 0;
    for (size_t at : Occurrences(text, delimiter)) {
        members.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    if (start < text.size()) members.push_back(text.substr(start));
    return members;
}

inline std::string ReplaceByRules(const std::string& text, const std::string& oldText, const std::string& newText) {
    std::string result;
    size_t start = 0;
    for (size_t at : Occurrences(text, oldText)) {
        result.append(text, start, at - start).append(newText);
        start = at + oldText.size();
    }
    return result.append(text, start, std::string::npos);
}

// A path a batch line can hold as it is: each character either a double-byte
// character of code page 936 (first byte 0x81-0xFE, second 0x40-0x7E or
// 0x80-0xFE) or a single byte 0x20-0x7F other than " < > | * ?. A lead byte
// with nothing after it is neither.
inline bool ScriptSafeByRules(const std::string& path) {
    static const std::string kRefused = "\"<>|*?";
    auto inRange = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
    bool safe = true;
    ForEachChar(path, [&](size_t pos, size_t size) {
        const unsigned first = static_cast<unsigned char>(path[pos]);
        if (size == 2) {
            const unsigned second = static_cast<unsigned char>(path[pos + 1]);
            safe = safe && inRange(first, 0x81, 0xFE) && (inRange(second, 0x40, 0x7E) || inRange(second, 0x80, 0xFE));
        } else {
            safe = safe && inRange(first, 0x20, 0x7F) && kRefused.find(path[pos]) == std::string::npos;
        }
    });
    return safe;
}

inline bool PathSeparator(char byte) { return byte == '\\' || byte == '/'; }

inline bool AsciiLetter(char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }

// The elements of `path` after its leading separators, cut at separators that
// are characters of their own; empty ones included.
inline Texts PathElements(const std::string& path) {
    size_t first = 0;
    while (first < path.size() && PathSeparator(path[first])) ++first;
    Texts elements(1);
    ForEachChar(path, [&](size_t pos, size_t size) {
        if (pos < first) return;
        if (size == 1 && PathSeparator(path[pos])) {
            elements.emplace_back();
        } else {
            elements.back() += path.substr(pos, size);
        }
    });
    return elements;
}

// "X:\..." with an ASCII letter, or "\\server\share..." with both names
// there and the server neither "?" nor "." (the device namespaces).
inline bool FullPathByRules(const std::string& path) {
    if (path.size() >= 3 && AsciiLetter(path[0]) && path[1] == ':' && PathSeparator(path[2])) return true;
    if (path.size() < 3 || !PathSeparator(path[0]) || !PathSeparator(path[1]) || PathSeparator(path[2])) return false;
    const Texts names = PathElements(path);
    return names.size() >= 2 && !names[1].empty() && names[0] != "?" && names[0] != ".";
}

}  // namespace fuzz
