#include "removal_scripts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The placeholders spelled out here on their own: 根目录 and 执行文件名.
const std::string kFolderMark = "\xB8\xF9\xC4\xBF\xC2\xBC";
const std::string kNameMark = "\xD6\xB4\xD0\xD0\xCE\xC4\xBC\xFE\xC3\xFB";

std::string FolderScript(const std::string& folderText, const std::string& name) {
    return "Rd /s /q \"" + folderText + "\"\r\nDel /f /q \"" + name + "\"";
}

TEST(FolderScriptTemplate, IsTheTwoLinesWithPlaceholders) {
    const AnsiText text = FolderScriptTemplate();
    EXPECT_EQ(text, FolderScript(kFolderMark, kNameMark));
    EXPECT_EQ(text.size(), 41u);
}

TEST(FolderRemovalScript, FillsFolderAndName) {
    const std::string name = "1797739200005_Speed.bat";
    const struct {
        std::string path;
        std::string line1Folder;
    } cases[] = {
        {"C:\\Program Files\\App", "C:\\Program Files\\App\\"},
        {"C:\\Program Files\\App\\", "C:\\Program Files\\App\\"},
        {"D:\\100%\\a%b%", "D:\\100%%\\a%%b%%\\"},
        {"D:\\R&D ^ (x)\\", "D:\\R&D ^ (x)\\"},
        {"\\\\srv\\share\\app", "\\\\srv\\share\\app\\"},
        // 乗 ends in 0x5C, which is not a backslash: one is still added.
        {"C:\\\x81\x5C", "C:\\\x81\x5C\\"},
        // A trail byte 0x7C is part of its character, not a pipe.
        {"C:\\a\x81\x7C" "b", "C:\\a\x81\x7C" "b\\"},
        // The folder goes in last: its own placeholder-like text stays.
        {"C:\\" + kNameMark + "\\" + kFolderMark, "C:\\" + kNameMark + "\\" + kFolderMark + "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        AnsiText script;
        ASSERT_TRUE(FolderRemovalScript(c.path, name, &script));
        EXPECT_EQ(script, FolderScript(c.line1Folder, name));
    }
}

TEST(FolderRemovalScript, RefusesTextThatCouldBreakOutOfTheQuotes) {
    const std::string refused[] = {
        "",
        "C:\\a\"b",
        "C:\\a\" & del /q C:\\x & \"",
        "C:\\a\rb",
        "C:\\a\nb",
        "C:\\a\r\nRd /s /q C:\\",
        "C:\\a\tb",
        "C:\\a\x01" "b",
        "C:\\a\x1F" "b",
        "C:\\a<b",
        "C:\\a>b",
        "C:\\a|b",
        "C:\\a*",
        "C:\\a?",
        // A lead byte does not hide what follows it when that cannot be the
        // second byte of a character.
        "C:\\a\x81\"",
        "C:\\a\x81\n",
        "C:\\a\x81%",
        // Bytes that make no character of the code page.
        "C:\\a\x81",  // a lone lead byte would join the added backslash
        "C:\\a\x80" "b",
        "C:\\a\xFF" "b",
        "C:\\a\x81\x7F",
        "C:\\a\x81\xFF",
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        AnsiText script = "before";
        if (!path.empty()) {
            EXPECT_FALSE(IsScriptSafePath(path));
        }
        EXPECT_FALSE(FolderRemovalScript(path, "1_Speed.bat", &script));
        EXPECT_EQ(script, "before");
    }
}

TEST(IsScriptSafePath, AcceptsOrdinaryAndDoubleByteText) {
    const std::string accepted[] = {
        "C:\\Program Files (x86)\\App",
        "C:\\\xB2\xE2\xCA\xD4\\\xB3\xCC\xD0\xF2",  // 测试\程序
        "C:\\a\x81\x7C",
        "C:\\a\x81\x5C",
        "C:\\\xFE\x40\xFE\xFE\x81\x80",
        "C:\\~$&^%!'`;,=+[]{}@#",
        "\x7F",
    };
    for (const std::string& path : accepted) {
        EXPECT_TRUE(IsScriptSafePath(path)) << path;
    }
}

TEST(EscapeForBatch, DoublesEveryPercent) {
    EXPECT_EQ(EscapeForBatch("%"), "%%");
    EXPECT_EQ(EscapeForBatch("%PATH%\\%%"), "%%PATH%%\\%%%%");
    EXPECT_EQ(EscapeForBatch("C:\\\xB2\xE2%"), "C:\\\xB2\xE2%%");
    EXPECT_EQ(EscapeForBatch("plain"), "plain");
}

TEST(SelfRemovalScript, IsTheFiveLinesWithoutFinalLineEnd) {
    EXPECT_EQ(SelfRemovalScript("C:\\Users\\u\\AppData\\Local\\Temp\\", "\xD0\xB6\xD4\xD8.exe"),
              "  Dim fso\r\n"
              "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
              "  Wscript.Sleep(1000)\r\n"
              "  fso.DeleteFile(\"C:\\Users\\u\\AppData\\Local\\Temp\\\xD0\xB6\xD4\xD8.exe\")\r\n"
              "  fso.DeleteFile(\"C:\\Users\\u\\AppData\\Local\\Temp\\tem.vbs\")");
}

// The batch script that stands in for the script host, for one set of paths
// as they appear inside its quotes; with `host`, the part that first leaves
// the copy and that script to a host that may be running it.
std::string SelfRemovalBatchText(const std::string& copy, const std::string& host, const std::string& script,
                                 const std::string& ping) {
    const std::string pause = "\"" + ping + "\" -n 2 127.0.0.1 >nul\r\n";
    const std::string copyDone = host.empty() ? "end" : "script";
    std::string text = "@echo off\r\n"
                       "set tries=0\r\n";
    if (!host.empty()) {
        text += ":host\r\n"
                "if not exist \"" + host + "\" goto end\r\n"
                "set /a tries+=1\r\n"
                "if %tries% lss 30 goto pause\r\n"
                "if exist \"" + copy + "\" goto copy\r\n"
                "if %tries% geq 60 goto copy\r\n"
                ":pause\r\n" + pause +
                "goto host\r\n"
                ":copy\r\n"
                "set tries=0\r\n";
    }
    text += ":retry\r\n"
            "del /f /q \"" + copy + "\" >nul 2>&1\r\n"
            "if not exist \"" + copy + "\" goto " + copyDone + "\r\n"
            "set /a tries+=1\r\n"
            "if %tries% geq 30 goto " + copyDone + "\r\n" + pause +
            "goto retry\r\n";
    if (!host.empty()) text += ":script\r\ndel /f /q /a \"" + host + "\" >nul 2>&1\r\n";
    return text + ":end\r\n"
                  "del /f /q \"" + script + "\"";
}

TEST(SelfRemovalBatch, TriesOnceASecondForThirtySecondsThenDeletesItself) {
    const std::string temp = "C:\\Users\\\xB2\xE2\xCA\xD4 \x81\x5C\\Temp\\";  // 测试 乗
    const std::string ping = "C:\\Windows\\system32\\ping.exe";
    AnsiText script;
    ASSERT_TRUE(SelfRemovalBatch(temp + "\xD0\xB6\xD4\xD8.exe", "", temp + "tem.bat", ping, &script));
    EXPECT_EQ(script, SelfRemovalBatchText(temp + "\xD0\xB6\xD4\xD8.exe", "", temp + "tem.bat", ping));
}

// With the host's script there, nothing is touched while the host may still
// act: the host script gone ends it at once; the copy still there after 30
// seconds means no host took it; the copy gone but the host script there
// means the host is between its two deletions, given 30 seconds more. Only
// then the copy and the hidden host script go, each only if still there.
TEST(SelfRemovalBatch, LeavesBothFilesToAHostThatMayHaveStarted) {
    const std::string temp = "C:\\Users\\\xB2\xE2\xCA\xD4 \x81\x5C\\Temp\\";  // 测试 乗
    const std::string ping = "C:\\Windows\\system32\\ping.exe";
    AnsiText script;
    ASSERT_TRUE(
        SelfRemovalBatch(temp + "\xD0\xB6\xD4\xD8.exe", temp + "tem.vbs", temp + "tem.bat", ping, &script));
    EXPECT_EQ(script, SelfRemovalBatchText(temp + "\xD0\xB6\xD4\xD8.exe", temp + "tem.vbs", temp + "tem.bat", ping));
}

TEST(SelfRemovalBatch, DoublesPercentInEveryPath) {
    // "%tries%" in a path must not become the counter, nor "%PATH%" expand.
    const std::string temp = "D:\\100% %tries% & (x)\\";
    const std::string doubled = "D:\\100%% %%tries%% & (x)\\";
    for (const std::string host : {"", "tem.vbs"}) {
        SCOPED_TRACE(host);
        AnsiText script;
        ASSERT_TRUE(SelfRemovalBatch(temp + "a.exe", host.empty() ? "" : temp + host, temp + "tem.bat",
                                     "E:\\%PATH%\\ping.exe", &script));
        EXPECT_EQ(script, SelfRemovalBatchText(doubled + "a.exe", host.empty() ? "" : doubled + host,
                                               doubled + "tem.bat", "E:\\%%PATH%%\\ping.exe"));
    }
}

TEST(SelfRemovalBatch, WritesNothingForAnUnsafeOrEmptyPath) {
    const std::string good = "C:\\Temp\\x";
    const std::string refused[] = {"", "C:\\a\" & del C:\\x & \"", "C:\\a\r\nb", "C:\\a|b", "C:\\a\x81"};
    for (const std::string& bad : refused) {
        SCOPED_TRACE(bad);
        AnsiText script = "before";
        EXPECT_FALSE(SelfRemovalBatch(bad, good, good, good, &script));
        EXPECT_FALSE(SelfRemovalBatch(good, good, bad, good, &script));
        EXPECT_FALSE(SelfRemovalBatch(good, good, good, bad, &script));
        if (!bad.empty()) {
            EXPECT_FALSE(SelfRemovalBatch(good, bad, good, good, &script));
        }
        EXPECT_EQ(script, "before");
    }
}

}  // namespace
