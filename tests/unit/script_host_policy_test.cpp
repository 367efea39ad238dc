#include "script_host_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// Types "Enabled" is not read with (REG_NONE, REG_BINARY).
constexpr unsigned long kRegistryNone = 0;
constexpr unsigned long kRegistryBinary = 3;

// Windows itself writes a number; guides and policy tools write the text "0"
// as often. Only a zero, in either form, turns the host off.
TEST(EnabledValueTurnsOff, OnlyAZeroInEitherForm) {
    const struct {
        const char* what;
        unsigned long type;
        ByteBuffer data;
        bool off;
    } cases[] = {
        {"number 0", kRegistryNumber, {0, 0, 0, 0}, true},
        {"number 1", kRegistryNumber, {1, 0, 0, 0}, false},
        {"number 0x100: not 0 in its higher bytes", kRegistryNumber, {0, 1, 0, 0}, false},
        {"number cut short", kRegistryNumber, {0, 0}, false},
        {"text 0 with its terminator", kRegistryText, Bytes(std::string("0\0", 2)), true},
        {"text 0 without one", kRegistryText, Bytes("0"), true},
        {"expandable text 0", kRegistryExpandText, Bytes(std::string("0\0", 2)), true},
        {"text 00 with spaces", kRegistryText, Bytes(" 00 "), true},
        {"text 1", kRegistryText, Bytes(std::string("1\0", 2)), false},
        {"text 0 then more", kRegistryText, Bytes("0 1"), false},
        {"text 01", kRegistryText, Bytes("01"), false},
        {"text after the terminator is not read", kRegistryText, Bytes(std::string("1\0" "0", 3)), false},
        {"empty text", kRegistryText, Bytes(std::string("\0", 1)), false},
        {"spaces only", kRegistryText, Bytes("  "), false},
        {"a zero byte of another type", kRegistryBinary, {0, 0, 0, 0}, false},
        {"no value", kRegistryNone, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EnabledValueTurnsOff(c.type, c.data), c.off) << c.what;
    }
}

}  // namespace
