#include "process/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string line;
    TextList arguments;
};

TEST(CutArguments, FollowsTheProgramsOwnRules) {
    const Case cases[] = {
        {"nothing after the name", "\"C:\\A B\\u.exe\"", {}},
        {"nothing after a plain name", "u.exe", {}},
        {"quoted folder with a space is one argument",
         "\"C:\\A B\\u.exe\" \"C:\\Program Files\\App\"", {"C:\\Program Files\\App"}},
        {"the same unquoted is two", "\"C:\\u.exe\" C:\\Program Files\\App", {"C:\\Program", "Files\\App"}},
        {"two adjacent quotes give an empty argument", "u.exe \"\"", {""}},
        {"only a space ends a plain name", "u.exe\targ next", {"next"}},
        {"quoted name without its closing quote", "\"C:\\u.exe", {}},
        {"quoted name directly followed by text", "\"u.exe\"x y", {"x", "y"}},
        {"backslash escapes nothing", "u.exe \"C:\\App\\\" next", {"C:\\App\\", "next"}},
        {"tabs and control bytes separate", "u.exe a\tb\x01" "c", {"a", "b", "c"}},
        {"a quote ends a plain argument and opens the next", "u.exe ab\"c d\"e", {"ab", "c d", "e"}},
        {"open quote runs to the end", "u.exe \"a b", {"a b"}},
        {"many separators", "u.exe   a    b  ", {"a", "b"}},
        // Second bytes that look like a quote or a separator stay inside.
        {"second byte 0x22 in a quoted argument", "u.exe \"\x81\x22x\"", {"\x81\x22x"}},
        {"second byte 0x20 in a plain argument", "u.exe a\x81\x20" "b c", {"a\x81\x20" "b", "c"}},
        {"second byte 0x5C", "u.exe \"C:\\\x81\x5C\"", {"C:\\\x81\x5C"}},
        // A lone lead byte at the end is dropped and ends the cutting.
        {"lone lead byte after an argument", "u.exe a b\x81", {"a", "b"}},
        {"lone lead byte alone", "u.exe a \x81", {"a"}},
        {"lone lead byte in a quoted argument", "u.exe \"a\x81", {"a"}},
        {"empty line", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutArguments(c.line), c.arguments);
    }
}

// The interpreter is named whole and quoted; the script path reaches /c
// inside a second pair of quotes, byte for byte, whatever it holds.
TEST(ScriptInterpreterCommandLine, RunsTheScriptUnderTheInterpretersDefaults) {
    const struct {
        std::string script;
        std::string line;
    } cases[] = {
        {"C:\\Temp\\1_Speed.bat",
         "\"C:\\Windows\\system32\\cmd.exe\" /d /e:on /v:off /c \"\"C:\\Temp\\1_Speed.bat\"\""},
        // Characters that mean something to cmd, and a second byte 0x5C.
        {"C:\\A&B ^!x (1)\\\x81\x5C.bat",
         "\"C:\\Windows\\system32\\cmd.exe\" /d /e:on /v:off /c \"\"C:\\A&B ^!x (1)\\\x81\x5C.bat\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptInterpreterCommandLine("C:\\Windows\\system32\\cmd.exe", c.script), c.line);
    }
}

}  // namespace
