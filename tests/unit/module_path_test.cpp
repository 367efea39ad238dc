#include "process/module_path.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitModulePath, CutsBeforeTheLastRealBackslash) {
    struct Case {
        const char* path;
        const char* runDirectory;
        const char* executableName;
    };
    const Case cases[] = {
        {"C:\\Program Files\\App\\launcher.exe", "C:\\Program Files\\App", "launcher.exe"},
        {"C:\\u.exe", "C:", "u.exe"},
        {"u.exe", "", "u.exe"},
        {"C:\\Temp\\\xD0\xB6\xD4\xD8.exe", "C:\\Temp", "\xD0\xB6\xD4\xD8.exe"},
        // 乗 is 0x81 0x5C: its second byte is not a separator.
        {"C:\\\x81\x5C\\u.exe", "C:\\\x81\x5C", "u.exe"},
        {"C:\\dir\\\x81\x5C u.exe", "C:\\dir", "\x81\x5C u.exe"},
        {"\\\\server\\share\\u.exe", "\\\\server\\share", "u.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ModulePath split = SplitModulePath(c.path);
        EXPECT_EQ(split.runDirectory, c.runDirectory);
        EXPECT_EQ(split.executableName, c.executableName);
    }
}

}  // namespace
