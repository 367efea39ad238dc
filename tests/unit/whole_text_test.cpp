#include "text/whole_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// How a system call reports a text that does not fit its buffer.
enum class TooSmall {
    kNeededWithTerminator,     // most calls: the size it needs, terminator included
    kNeededWithoutTerminator,  // Wine's GetFinalPathNameByHandleA
    kCutAtCapacity,            // GetModuleFileNameA: cut, and the capacity returned
    kCutBeforeACharacter,      // Wine's GetModuleFileNameA: cut before a double-byte
                               // character that does not fit, and reported as whole
};

const TooSmall kEveryKind[] = {TooSmall::kNeededWithTerminator, TooSmall::kNeededWithoutTerminator,
                               TooSmall::kCutAtCapacity, TooSmall::kCutBeforeACharacter};

// A call that writes `text` the way a system call of that kind does, and
// notes each capacity it was given.
struct FakeCall {
    std::string text;
    TooSmall tooSmall;
    std::vector<unsigned long> capacities;

    unsigned long operator()(char* buffer, unsigned long capacity) {
        capacities.push_back(capacity);
        const unsigned long length = static_cast<unsigned long>(text.size());
        if (length < capacity) {
            std::memcpy(buffer, text.c_str(), length + 1);
            return length;
        }
        switch (tooSmall) {
            case TooSmall::kNeededWithTerminator:
                return length + 1;
            case TooSmall::kNeededWithoutTerminator:
                return length;
            case TooSmall::kCutAtCapacity:
                std::memcpy(buffer, text.data(), capacity);
                return capacity;
            case TooSmall::kCutBeforeACharacter: {
                // Whole characters, as many as fill the buffer; a terminator
                // after them where a byte is left, and then the cut text is
                // reported as whole.
                unsigned long cut = 0;
                while (cut < length) {
                    const unsigned long size = static_cast<unsigned char>(text[cut]) >= 0x81 ? 2 : 1;
                    if (cut + size > capacity) break;
                    cut += size;
                }
                std::memcpy(buffer, text.data(), cut);
                if (cut < capacity) buffer[cut] = '\0';
                return cut;
            }
        }
        return 0;
    }
};

// `length` bytes of text: ASCII, or double-byte characters (长) with one
// ASCII byte first, so that some cut lands inside a character.
std::string TextOf(size_t length, bool doubleByte) {
    std::string text;
    if (doubleByte && length % 2) text += 'x';
    while (text.size() < length) text += doubleByte ? std::string("\xB3\xA4") : std::string(1, static_cast<char>('a' + text.size() % 26));
    return text;
}

TEST(ReadWholeText, GrowsUntilTheWholeTextFits) {
    // 386 bytes of code page 936 and beyond, at and around the first
    // buffer's size, and as long as the system's longest path.
    const size_t lengths[] = {1, 2, 259, 260, 261, 262, 263, 386, 433, 521, 1000, 32767, 65533, 65534};
    for (TooSmall tooSmall : kEveryKind) {
        for (bool doubleByte : {false, true}) {
            for (size_t length : lengths) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", kind " << static_cast<int>(tooSmall)
                                                << (doubleByte ? ", double-byte" : ""));
                const std::string text = TextOf(length, doubleByte);
                FakeCall call{text, tooSmall, {}};
                // Compared by length and equality: a failure must not print 64 KiB.
                const std::string read = ReadWholeText([&](char* b, unsigned long c) { return call(b, c); });
                EXPECT_EQ(read.size(), text.size());
                EXPECT_TRUE(read == text);
                EXPECT_LE(call.capacities.size(), 10u);
            }
        }
    }
}

TEST(ReadWholeText, RefusesWhatNeverFitsOrFails) {
    for (TooSmall tooSmall : kEveryKind) {
        FakeCall call{std::string(kLongestSystemText - 1, 'x'), tooSmall, {}};
        EXPECT_EQ(ReadWholeText([&](char* b, unsigned long c) { return call(b, c); }), "");
        ASSERT_FALSE(call.capacities.empty());
        EXPECT_EQ(call.capacities.back(), kLongestSystemText);
    }
    int calls = 0;
    EXPECT_EQ(ReadWholeText([&](char*, unsigned long) { ++calls; return 0ul; }), "");
    EXPECT_EQ(calls, 1);
}

TEST(ReadWholeText, ReadsAgainWhenTheTextGrewBetweenCalls) {
    // An environment value set anew between the size query and the read.
    int calls = 0;
    std::string text(300, 'a');
    auto call = [&](char* buffer, unsigned long capacity) -> unsigned long {
        if (++calls == 2) text = std::string(700, 'b');
        if (text.size() >= capacity) return static_cast<unsigned long>(text.size() + 1);
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return static_cast<unsigned long>(text.size());
    };
    EXPECT_EQ(ReadWholeText(call), std::string(700, 'b'));
    EXPECT_EQ(calls, 3);
}

}  // namespace
