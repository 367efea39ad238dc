// Text operations over any bytes. Input: one header byte (bits 0-1: length of
// the delimiter / old piece, bits 2-3: length of the new piece, bits 4-7: a
// count), the two pieces, then the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "oracles.h"
#include "text/ansi_text.h"

namespace {

std::string Join(const TextList& members, const std::string& delimiter) {
    std::string joined;
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) joined += delimiter;
        joined += members[i];
    }
    return joined;
}

// True when `piece` starts at a character boundary of `text`.
bool HoldsAtBoundary(const std::string& text, const std::string& piece) {
    bool found = false;
    fuzz::ForEachChar(text, [&](size_t pos, size_t) {
        if (!found && text.compare(pos, piece.size(), piece) == 0) found = true;
    });
    return found;
}

size_t CountByte(const std::string& text, char byte) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), byte));
}

void CheckSplit(const std::string& text, const std::string& delimiter) {
    const TextList members = SplitText(text, delimiter);
    FUZZ_CHECK(members == fuzz::SplitByRules(text, delimiter));
    if (text.empty()) {
        FUZZ_CHECK(members.empty());
        return;
    }
    if (delimiter.empty()) {
        FUZZ_CHECK(members.size() == 1 && members[0] == text);
        return;
    }
    // Re-joined, the members give the text back; the one loss allowed is a
    // delimiter at the very end, which adds no empty last member.
    const std::string joined = Join(members, delimiter);
    FUZZ_CHECK(joined == text || joined + delimiter == text);
    FUZZ_CHECK(!members.empty());
    // The text's own tail is the last member only when it is not empty; an
    // empty last member is the one before that dropped final delimiter.
    if (joined == text) FUZZ_CHECK(!members.back().empty());
    FUZZ_CHECK(members.size() <= text.size() / delimiter.size() + 1);
    // A delimiter left inside a member could only be one hidden in a
    // double-byte character.
    for (const AnsiText& member : members) FUZZ_CHECK(!HoldsAtBoundary(member, delimiter));
}

void CheckReplace(const std::string& text, const std::string& oldText, const std::string& newText) {
    const AnsiText result = ReplaceAll(text, oldText, newText);
    FUZZ_CHECK(result == fuzz::ReplaceByRules(text, oldText, newText));
    FUZZ_CHECK(ReplaceAll(text, oldText, oldText) == text);
    if (text.empty() || oldText.empty()) {
        FUZZ_CHECK(result == text);
        return;
    }
    // Whole replacements only: the length changes by a whole number of them.
    const long long grown = static_cast<long long>(result.size()) - static_cast<long long>(text.size());
    const long long step = static_cast<long long>(newText.size()) - static_cast<long long>(oldText.size());
    if (step == 0) {
        FUZZ_CHECK(grown == 0);
    } else {
        FUZZ_CHECK(grown % step == 0);
        const long long count = grown / step;
        FUZZ_CHECK(count >= 0 && count <= static_cast<long long>(text.size() / oldText.size()));
    }
    if (oldText.size() != 1 || fuzz::Lead(oldText[0])) return;

    // A single ASCII byte: every occurrence at a character boundary is
    // replaced; those inside double-byte characters stay.
    const char old = oldText[0];
    size_t atBoundary = 0;
    size_t inside = 0;
    fuzz::ForEachChar(text, [&](size_t pos, size_t size) {
        if (size == 1 && text[pos] == old) ++atBoundary;
        if (size == 2 && text[pos + 1] == old) ++inside;
    });
    FUZZ_CHECK(result.size() == text.size() + atBoundary * newText.size() - atBoundary);
    FUZZ_CHECK(CountByte(result, old) == inside + atBoundary * CountByte(newText, old));
    // A lone lead byte at the end stays at the end.
    if (fuzz::EndsInLoneLead(text)) FUZZ_CHECK(!result.empty() && result.back() == text.back());
    const bool asciiNew = std::none_of(newText.begin(), newText.end(), fuzz::Lead);
    if (asciiNew && CountByte(newText, old) == 0) {
        // ASCII in place of ASCII keeps the characters where they were.
        FUZZ_CHECK(!HoldsAtBoundary(result, oldText));
        if (newText.size() == 1 && CountByte(text, newText[0]) == 0) {
            FUZZ_CHECK(ReplaceAll(result, newText, oldText) == text);
        }
    }
}

void CheckLeftRight(const std::string& text) {
    const int length = TextLength(text);
    FUZZ_CHECK(static_cast<size_t>(length) == text.size());
    const int counts[] = {-1, 0, 1, length / 2, length - 1, length, length + 1};
    for (int count : counts) {
        const size_t kept = static_cast<size_t>(std::clamp(count, 0, length));
        FUZZ_CHECK(TextLeft(text, count) == text.substr(0, kept));
        FUZZ_CHECK(TextRight(text, count) == text.substr(text.size() - kept));
        if (count >= 0 && count <= length) FUZZ_CHECK(TextLeft(text, count) + TextRight(text, length - count) == text);
    }
}

void CheckBytesAndBackslash(const std::string& text) {
    FUZZ_CHECK(BytesToText(TextToBytes(text)) == text.substr(0, text.find('\0')));
    FUZZ_CHECK(TextToBytes(text).size() == text.size());
    FUZZ_CHECK(EndsWithBackslash(text) == fuzz::EndsInRealBackslash(text));
    // One more backslash is a real one unless a lone lead byte takes it.
    FUZZ_CHECK(EndsWithBackslash(text + "\\") == !fuzz::EndsInLoneLead(text));
}

void CheckRepeat(int count, const std::string& piece) {
    const AnsiText repeated = RepeatText(count, piece);
    FUZZ_CHECK(repeated.size() == static_cast<size_t>(count) * piece.size());
    for (size_t pos = 0; pos < repeated.size(); pos += piece.size()) {
        FUZZ_CHECK(repeated.compare(pos, piece.size(), piece) == 0);
    }
    FUZZ_CHECK(RepeatText(-count - 1, piece).empty());
}

void CheckNumber(const std::uint8_t* data, size_t size) {
    std::int64_t number = 0;
    std::memcpy(&number, data, std::min(size, sizeof number));
    FUZZ_CHECK(NumberToText(number) == std::to_string(static_cast<long long>(number)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned header = data[0];
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    size_t left = size - 1;
    auto take = [&](size_t wanted) {
        const size_t n = std::min(wanted, left);
        std::string piece(bytes, n);
        bytes += n;
        left -= n;
        return piece;
    };
    const std::string piece = take(header & 3);
    const std::string newPiece = take((header >> 2) & 3);
    const std::string text(bytes, left);

    CheckSplit(text, piece);
    CheckSplit(text, "\r\n");
    CheckReplace(text, piece, newPiece);
    CheckLeftRight(text);
    CheckBytesAndBackslash(text);
    CheckRepeat(static_cast<int>(header >> 4), newPiece);
    CheckNumber(data, size);
    return 0;
}
