#include "text/ansi_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(TextCut, LeftAndRightCountBytesWithinTheText) {
    struct Case {
        const char* text;
        int count;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"abc", -1, "", ""},
        {"abc", 0, "", ""},
        {"abc", 2, "ab", "bc"},
        {"abc", 3, "abc", "abc"},
        {"abc", 99, "abc", "abc"},
        {"abc", INT_MAX, "abc", "abc"},
        {"", 4, "", ""},
        // A byte count may split a double-byte character.
        {"\xB2\xE2" "x", 1, "\xB2", "x"},
        {"x\xB2\xE2", 1, "x", "\xE2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.count));
        EXPECT_EQ(TextLeft(c.text, c.count), c.left);
        EXPECT_EQ(TextRight(c.text, c.count), c.right);
    }
}

TEST(SplitText, MembersFollowTheDelimiterRules) {
    struct Case {
        std::string text;
        std::string delimiter;
        TextList members;
    };
    const Case cases[] = {
        {"a\r\nb\r\nc\r\nd", "\r\n", {"a", "b", "c", "d"}},
        {"a\r\nb\r\nc\r\nd\r\n", "\r\n", {"a", "b", "c", "d"}},  // no empty last member
        {"a\r\n\r\nc\r\nd", "\r\n", {"a", "", "c", "d"}},
        {"a\r\nb\r\nc\r\nd\r\n\r\n", "\r\n", {"a", "b", "c", "d", ""}},
        {"a\nb\nc\nd\n", "\r\n", {"a\nb\nc\nd\n"}},
        {"\r\n", "\r\n", {""}},
        {"", "\r\n", {}},
        {"abc", "", {"abc"}},
        {"ab", "abc", {"ab"}},  // shorter than the delimiter: the tail is the member
        // The delimiter's bytes inside a double-byte character do not split it
        // (0x5C is the second byte of this one).
        {"C:\\\x81\x5C" "x\\y", "\\", {"C:", "\x81\x5C" "x", "y"}},
        // A lone lead byte at the end stops the scan; it stays in the last member.
        {"a,b,\x81", ",", {"a", "b", "\x81"}},
        {"a,\x81,", ",", {"a", "\x81,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitText(c.text, c.delimiter), c.members);
    }
}

TEST(ReplaceAll, ReplacesWholeCharactersWithoutRescanning) {
    struct Case {
        std::string text, oldText, newText, result;
    };
    const Case cases[] = {
        {"a%b%%c", "%", "%%", "a%%b%%%%c"},
        {"aaa", "aa", "b", "ba"},             // no overlap
        {"abab", "ab", "abab", "abababab"},   // the replacement is not scanned again
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},
        {"abc", "abcd", "x", "abc"},
        // The second byte of a double-byte character is never taken for the
        // old text (0x5C, 0x7C).
        {"\x81\x5C\\", "\\", "/", "\x81\x5C/"},
        {"\x95\x7C|", "|", "!", "\x95\x7C!"},
        // A lone lead byte at the end stays there.
        {"a\x81", "a", "b", "b\x81"},
        {"xa\x81", "x", "", "a\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.oldText);
        EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText), c.result);
    }
}

TEST(RepeatText, NegativeCountsAsZero) {
    EXPECT_EQ(RepeatText(3, "0"), "000");
    EXPECT_EQ(RepeatText(2, "ab"), "abab");
    EXPECT_EQ(RepeatText(0, "0"), "");
    EXPECT_EQ(RepeatText(-2, "0"), "");
}

TEST(Bytes, TextEndsAtTheFirstZeroByte) {
    EXPECT_EQ(BytesToText(ByteBuffer{'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(BytesToText(ByteBuffer{0, 'a'}), "");
    EXPECT_EQ(BytesToText(ByteBuffer{}), "");
    EXPECT_EQ(BytesToText(ByteBuffer{0xB2, 0xE2}), "\xB2\xE2");
    EXPECT_EQ(TextToBytes("\xB2\xE2" "a"), (ByteBuffer{0xB2, 0xE2, 'a'}));
    EXPECT_TRUE(TextToBytes("").empty());
}

TEST(NumberToText, DecimalWithSignAndNoPadding) {
    EXPECT_EQ(NumberToText(0), "0");
    EXPECT_EQ(NumberToText(5), "5");
    EXPECT_EQ(NumberToText(-42), "-42");
    EXPECT_EQ(NumberToText(2147483647), "2147483647");
    EXPECT_EQ(NumberToText(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(NumberToText(2208988800LL), "2208988800");  // past the 32-bit limit
    EXPECT_EQ(NumberToText(LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ(NumberToText(LLONG_MAX), "9223372036854775807");
    EXPECT_EQ(NumberToText(1234567890123456789LL), "1234567890123456789");  // every 16-bit piece non-zero
}

TEST(EndsWithBackslash, OnlyARealBackslash) {
    EXPECT_TRUE(EndsWithBackslash("C:\\"));
    EXPECT_TRUE(EndsWithBackslash("C:\\\x81\x5C\\"));
    EXPECT_FALSE(EndsWithBackslash("C:\\a"));
    EXPECT_FALSE(EndsWithBackslash(""));
    EXPECT_FALSE(EndsWithBackslash("C:\\\x81\x5C"));  // 乗: its second byte is 0x5C
    EXPECT_FALSE(EndsWithBackslash("x\x81\\"));  // the lead byte takes the backslash as its second byte
}

}  // namespace
