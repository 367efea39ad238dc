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
};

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
        }
        return 0;
    }
};

TEST(ReadWholeText, GrowsUntilTheWholeTextFits) {
    // 386 bytes of code page 936 and beyond, at and around the first
    // buffer's size, and as long as the system's longest path.
    const size_t lengths[] = {1, 259, 260, 261, 262, 386, 521, 1000, 32767, 65534, 65535};
    for (TooSmall tooSmall :
         {TooSmall::kNeededWithTerminator, TooSmall::kNeededWithoutTerminator, TooSmall::kCutAtCapacity}) {
        for (size_t length : lengths) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", kind " << static_cast<int>(tooSmall));
            std::string text;
            for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
            FakeCall call{text, tooSmall, {}};
            EXPECT_EQ(ReadWholeText([&](char* b, unsigned long c) { return call(b, c); }), text);
            EXPECT_LE(call.capacities.size(), 10u);
        }
    }
}

TEST(ReadWholeText, RefusesWhatNeverFitsOrFails) {
    for (TooSmall tooSmall :
         {TooSmall::kNeededWithTerminator, TooSmall::kNeededWithoutTerminator, TooSmall::kCutAtCapacity}) {
        FakeCall call{std::string(kLongestSystemText, 'x'), tooSmall, {}};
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
