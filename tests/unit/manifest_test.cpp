#include "manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "uninstall_texts.h"

namespace {

ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

struct ManifestCase {
    const char* name;
    std::string bytes;
    bool accepted;
    const char* lines[4];
};

TEST(ParseManifest, CountsLinesAsSplitAtCrLf) {
    const ManifestCase cases[] = {
        {"four lines", "C:\\App\r\nC:\\Data\r\nC:\\link.lnk\r\napp.exe", true,
         {"C:\\App", "C:\\Data", "C:\\link.lnk", "app.exe"}},
        {"final CR LF", "C:\\App\r\nC:\\Data\r\nC:\\link.lnk\r\napp.exe\r\n", true,
         {"C:\\App", "C:\\Data", "C:\\link.lnk", "app.exe"}},
        {"empty middle line", "C:\\App\r\n\r\nC:\\link.lnk\r\napp.exe", true,
         {"C:\\App", "", "C:\\link.lnk", "app.exe"}},
        {"three lines, two CR LF", "a\r\nb\r\nc\r\n\r\n", true, {"a", "b", "c", ""}},
        {"byte-order mark stays", "\xEF\xBB\xBF" "a\r\nb\r\nc\r\nd", true, {"\xEF\xBB\xBF" "a", "b", "c", "d"}},
        {"zero byte ends the text", std::string("a\r\nb\r\nc\r\nd\0\r\ne\r\n", 15), true, {"a", "b", "c", "d"}},
        {"double-byte text", "C:\\\xB2\xE2\xCA\xD4\r\nb\r\nc\r\n\xB3\xCC\xD0\xF2.exe", true,
         {"C:\\\xB2\xE2\xCA\xD4", "b", "c", "\xB3\xCC\xD0\xF2.exe"}},
        {"extra empty line", "a\r\nb\r\nc\r\nd\r\n\r\n", false, {}},
        {"five lines", "a\r\nb\r\nc\r\nd\r\ne", false, {}},
        {"LF only", "a\nb\nc\nd\n", false, {}},
        {"three lines", "a\r\nb\r\nc\r\n", false, {}},
        {"zero byte cuts to three lines", std::string("a\r\nb\r\nc\0\r\nd", 11), false, {}},
        {"empty", "", false, {}},
        {"zero byte first", std::string("\0a\r\nb\r\nc\r\nd", 11), false, {}},
    };
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallManifest manifest{"untouched", "untouched", "untouched", "untouched"};
        ASSERT_EQ(ParseManifest(Bytes(c.bytes), &manifest), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(manifest.programFolder, c.lines[0]);
            EXPECT_EQ(manifest.secondFolder, c.lines[1]);
            EXPECT_EQ(manifest.singleFile, c.lines[2]);
            EXPECT_EQ(manifest.programFileName, c.lines[3]);
        } else {
            EXPECT_EQ(manifest.programFolder, "untouched");
            EXPECT_EQ(manifest.programFileName, "untouched");
        }
    }
}

TEST(ConfirmationName, DropsTheLastFourBytes) {
    const struct {
        const char* fileName;
        const char* name;
    } cases[] = {
        {"app.exe", "app"},
        {"\xB3\xCC\xD0\xF2.exe", "\xB3\xCC\xD0\xF2"},  // 程序.exe
        {"a.exe", "a"},
        {".exe", ""},
        {"exe", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConfirmationName(c.fileName), c.name) << c.fileName;
    }
}

TEST(ConfirmationText, PutsTheNameBetweenTheFixedTexts) {
    // 是否需要卸载 app 全部文件？
    EXPECT_EQ(ConfirmationText("app.exe"),
              "\xCA\xC7\xB7\xF1\xD0\xE8\xD2\xAA\xD0\xB6\xD4\xD8 app \xC8\xAB\xB2\xBF\xCE\xC4\xBC\xFE\xA3\xBF");
    // An empty name leaves the two spaces side by side.
    EXPECT_EQ(ConfirmationText(".exe"), std::string(kTextConfirmBefore) + kTextConfirmAfter);
    EXPECT_EQ(ConfirmationText(""), std::string(kTextConfirmBefore) + kTextConfirmAfter);
}

}  // namespace
