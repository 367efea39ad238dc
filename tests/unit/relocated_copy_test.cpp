#include "relocated_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 卸载.exe, and 临时 as a folder name.
const std::string kCopy = "\xD0\xB6\xD4\xD8.exe";
const std::string kTemp = "C:\\Users\\\xC1\xD9\xCA\xB1\\AppData\\Local\\Temp";

TEST(IsRelocatedCopyPath, OnlyTheCopyDirectlyInTheTemporaryFolder) {
    const struct {
        const char* what;
        std::string modulePath;
        std::string tempFolder;
        bool isCopy;
    } cases[] = {
        {"the copy", kTemp + "\\" + kCopy, kTemp + "\\", true},
        {"temp without its backslash", kTemp + "\\" + kCopy, kTemp, true},
        {"folder in another case", "c:\\USERS\\\xC1\xD9\xCA\xB1\\appdata\\LOCAL\\temp\\" + kCopy, kTemp + "\\", true},
        {"name in another case", kTemp + "\\\xD0\xB6\xD4\xD8.EXE", kTemp + "\\", true},
        {"full-width letters in another case", "C:\\\xA3\xC1\\" + kCopy, "C:\\\xA3\xE1\\", true},
        {"a doubled backslash", kTemp + "\\\\" + kCopy, kTemp + "\\", true},
        {"temp at a drive root", "D:\\" + kCopy, "D:\\", true},
        {"temp on a share", "\\\\srv\\tmp\\" + kCopy, "\\\\srv\\tmp\\", true},
        // 乗 ends in 0x5C: the folder is the whole of it.
        {"folder ending in 0x5C", "C:\\\x81\x5C\\" + kCopy, "C:\\\x81\x5C\\", true},
        {"folder ending in 0x5C, temp its parent", "C:\\\x81\x5C\\" + kCopy, "C:\\", false},

        {"installed, another name", "C:\\Program Files\\App\\uninstaller.exe", kTemp + "\\", false},
        {"the copy's name outside temp", "C:\\Program Files\\App\\" + kCopy, kTemp + "\\", false},
        {"another name in temp", kTemp + "\\uninstaller.exe", kTemp + "\\", false},
        {"a longer name in temp", kTemp + "\\x" + kCopy, kTemp + "\\", false},
        {"the name with more after it", kTemp + "\\" + kCopy + ".bak", kTemp + "\\", false},
        {"in a subfolder of temp", kTemp + "\\sub\\" + kCopy, kTemp + "\\", false},
        {"in the parent of temp", "C:\\Users\\\xC1\xD9\xCA\xB1\\AppData\\Local\\" + kCopy, kTemp + "\\", false},
        {"a sibling with temp's name as prefix", kTemp + "2\\" + kCopy, kTemp + "\\", false},
        {"a step up in the module path", kTemp + "\\sub\\..\\" + kCopy, kTemp + "\\", false},
        {"a step up in temp", "C:\\x\\" + kCopy, "C:\\x\\y\\..\\", false},
        {"a dot element in temp", "C:\\x\\" + kCopy, "C:\\x\\.\\", false},
        {"no temporary folder", kTemp + "\\" + kCopy, "", false},
        {"relative temporary folder", "Temp\\" + kCopy, "Temp\\", false},
        {"no folder at all", kCopy, "", false},
        {"device path", "\\\\?\\C:\\Temp\\" + kCopy, "\\\\?\\C:\\Temp\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsRelocatedCopyPath(c.modulePath, c.tempFolder), c.isCopy);
    }
}

// The stream is named after the whole path, so it is the copy's own: one
// colon and the stream's name, nothing of the path changed.
TEST(ZoneIdentifierStream, IsTheCopysOwnStream) {
    EXPECT_EQ(ZoneIdentifierStream(kTemp + "\\" + kCopy), kTemp + "\\" + kCopy + ":Zone.Identifier");
    // A second byte 0x5C at the end of the name stays the name's.
    EXPECT_EQ(ZoneIdentifierStream("C:\\\x81\x5C"), "C:\\\x81\x5C:Zone.Identifier");
}

}  // namespace
