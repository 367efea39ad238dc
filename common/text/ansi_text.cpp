#include "ansi_text.h"

#include <cstring>

namespace {

// Bytes taken by the character at `pos`: two for a lead byte with a byte after
// it, one otherwise (a lone lead byte at the end counts as one byte).
size_t CharSize(const AnsiText& text, size_t pos) {
    if (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) return 2;
    return 1;
}

bool MatchesAt(const AnsiText& text, size_t pos, const AnsiText& piece) {
    return text.compare(pos, piece.size(), piece) == 0;
}

}  // namespace

int TextLength(const AnsiText& text) { return static_cast<int>(text.size()); }

AnsiText TextLeft(const AnsiText& text, int count) {
    if (count <= 0) return AnsiText();
    return text.substr(0, static_cast<size_t>(count));
}

AnsiText TextRight(const AnsiText& text, int count) {
    if (count <= 0) return AnsiText();
    size_t n = static_cast<size_t>(count);
    if (n >= text.size()) return text;
    return text.substr(text.size() - n);
}

TextList SplitText(const AnsiText& text, const AnsiText& delimiter) {
    TextList members;
    if (text.empty()) return members;
    if (delimiter.empty()) {
        members.push_back(text);
        return members;
    }
    size_t memberStart = 0;
    size_t pos = 0;
    while (text.size() - pos >= delimiter.size()) {
        if (MatchesAt(text, pos, delimiter)) {
            members.push_back(text.substr(memberStart, pos - memberStart));
            pos += delimiter.size();
            memberStart = pos;
            continue;
        }
        // A lead byte as the text's last byte ends the scan.
        if (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 >= text.size()) break;
        pos += CharSize(text, pos);
    }
    if (memberStart < text.size()) members.push_back(text.substr(memberStart));
    return members;
}

AnsiText ReplaceAll(const AnsiText& text, const AnsiText& oldText, const AnsiText& newText) {
    if (text.empty() || oldText.empty()) return text;
    AnsiText result;
    result.reserve(text.size());
    size_t pos = 0;
    while (text.size() - pos >= oldText.size()) {
        if (MatchesAt(text, pos, oldText)) {
            result += newText;
            pos += oldText.size();
            continue;
        }
        size_t step = CharSize(text, pos);
        result.append(text, pos, step);
        pos += step;
    }
    result.append(text, pos, AnsiText::npos);
    return result;
}

AnsiText RepeatText(int count, const AnsiText& piece) {
    AnsiText result;
    if (count <= 0 || piece.empty()) return result;
    result.reserve(static_cast<size_t>(count) * piece.size());
    for (int i = 0; i < count; ++i) result += piece;
    return result;
}

AnsiText BytesToText(const ByteBuffer& bytes) {
    if (bytes.empty()) return AnsiText();
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    size_t length = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes.data())
                         : bytes.size();
    return AnsiText(reinterpret_cast<const char*>(bytes.data()), length);
}

ByteBuffer TextToBytes(const AnsiText& text) { return ByteBuffer(text.begin(), text.end()); }

AnsiText NumberToText(std::int64_t number) {
    // Built by hand: the smallest value has no positive counterpart.
    char digits[24];
    size_t n = 0;
    std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number)
                                         : static_cast<std::uint64_t>(number);
    do {
        // Divided by ten sixteen bits at a time, in 32-bit arithmetic: the
        // program then links no 64-bit division routine.
        std::uint32_t rest = 0;
        std::uint64_t quotient = 0;
        for (int shift = 48; shift >= 0; shift -= 16) {
            rest = rest << 16 | static_cast<std::uint32_t>(magnitude >> shift & 0xFFFF);
            quotient |= static_cast<std::uint64_t>(rest / 10) << shift;
            rest %= 10;
        }
        digits[n++] = static_cast<char>('0' + rest);
        magnitude = quotient;
    } while (magnitude != 0);
    AnsiText result;
    if (number < 0) result += '-';
    while (n > 0) result += digits[--n];
    return result;
}

bool EndsWithBackslash(const AnsiText& text) {
    bool last = false;
    for (size_t pos = 0; pos < text.size();) {
        size_t step = CharSize(text, pos);
        last = step == 1 && text[pos] == '\\';
        pos += step;
    }
    return last;
}
