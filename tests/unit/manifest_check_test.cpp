#include "manifest_check.h"

#include <gtest/gtest.h>

#include <string>

#include "removal_scripts.h"
#include "uninstall_texts.h"

namespace {

ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// 程序 目录, 数据 目录, 快捷方式.lnk and 程序.exe in code page 936.
const std::string kProgram = "C:\\Program Files\\\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC";
const std::string kData = "C:\\ProgramData\\\xCA\xFD\xBE\xDD \xC4\xBF\xC2\xBC";
const std::string kShortcut = "C:\\Users\\Public\\Desktop\\\xBF\xEC\xBD\xDD\xB7\xBD\xCA\xBD.lnk";
const std::string kProgramFile = "\xB3\xCC\xD0\xF2.exe";
// 程序 in UTF-8.
const std::string kUtf8Program = "C:\\Program Files\\\xE7\xA8\x8B\xE5\xBA\x8F";

std::string Manifest(const std::string& first, const std::string& second, const std::string& third,
                     const std::string& fourth, const std::string& end = "\r\n") {
    return first + end + second + end + third + end + fourth + end;
}

TEST(ReadManifestBytes, TellsWhatTheBytesLookLike) {
    const struct {
        const char* name;
        std::string bytes;
        ByteOrderMark mark;
        bool utf8, zeroByte, bareLineEnds, fourLines;
    } cases[] = {
        {"code page 936", Manifest(kProgram, kData, kShortcut, kProgramFile), ByteOrderMark::kNone, false, false,
         false, true},
        {"ASCII only", Manifest("C:\\App", "C:\\Data", "C:\\a.lnk", "a.exe"), ByteOrderMark::kNone, false, false,
         false, true},
        {"UTF-8 mark", "\xEF\xBB\xBF" + Manifest(kProgram, kData, kShortcut, kProgramFile), ByteOrderMark::kUtf8,
         false, false, false, true},
        {"UTF-8 mark and UTF-8", "\xEF\xBB\xBF" + Manifest(kUtf8Program, "", "", "a.exe"), ByteOrderMark::kUtf8,
         true, false, false, true},
        {"UTF-8 without a mark", Manifest(kUtf8Program, "", "", "a.exe"), ByteOrderMark::kNone, true, false, false,
         true},
        {"UTF-16", std::string("\xFF\xFE" "C\0:\0", 6), ByteOrderMark::kUtf16, false, true, false, false},
        {"zero byte", Manifest("C:\\App", "C:\\Data", "C:\\a.lnk", "a.exe") + std::string(1, '\0') + "C:\\x\r\n",
         ByteOrderMark::kNone, false, true, false, true},
        {"LF only", Manifest("C:\\App", "C:\\Data", "C:\\a.lnk", "a.exe", "\n"), ByteOrderMark::kNone, false,
         false, true, false},
        {"CR only", Manifest("C:\\App", "C:\\Data", "C:\\a.lnk", "a.exe", "\r"), ByteOrderMark::kNone, false,
         false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ManifestReading reading = ReadManifestBytes(Bytes(c.bytes));
        EXPECT_EQ(reading.byteCount, c.bytes.size());
        EXPECT_EQ(reading.mark, c.mark);
        EXPECT_EQ(reading.looksLikeUtf8, c.utf8);
        EXPECT_EQ(reading.endsAtZeroByte, c.zeroByte);
        EXPECT_EQ(reading.bareLineEnds, c.bareLineEnds);
        EXPECT_EQ(reading.fourLines, c.fourLines);
    }
}

TEST(IsCodePage936Text, EveryHighByteOpensACharacter) {
    EXPECT_TRUE(IsCodePage936Text(""));
    EXPECT_TRUE(IsCodePage936Text(kProgram));
    EXPECT_TRUE(IsCodePage936Text("\x81\x40\xFE\xFE\x81\x80"));
    EXPECT_FALSE(IsCodePage936Text("C:\\\x81"));       // a lead byte at the end
    EXPECT_FALSE(IsCodePage936Text("\x81\x7F"));       // no such second byte
    EXPECT_FALSE(IsCodePage936Text("\x81\x3F"));
    EXPECT_FALSE(IsCodePage936Text("\x80\x41"));       // no such lead byte
    EXPECT_FALSE(IsCodePage936Text("\xFF\x41"));
    // UTF-8 Chinese is often valid code page 936 too, as other characters:
    // only its look tells it (ReadManifestBytes).
    EXPECT_TRUE(IsCodePage936Text(kUtf8Program));
}

// The text rules of the build machine's check: the exit code sums up what
// the uninstaller would make of each line on a default Windows installation.
TEST(CheckManifestText, ExitCodeSaysWhatTheUninstallWouldReport) {
    const struct {
        const char* name;
        std::string bytes;
        int exitCode;
        std::string said;  // a piece of the report
    } cases[] = {
        {"the sample installer's", Manifest(kProgram, kData, kShortcut, kProgramFile), kExitSuccess,
         "every line passes the text rules"},
        {"empty second folder and single file", Manifest(kProgram, "", "", kProgramFile), kExitSuccess,
         "empty: names no folder"},
        {"byte-order mark", "\xEF\xBB\xBF" + Manifest(kProgram, kData, kShortcut, kProgramFile), kExitFailure,
         "refused, not a full path"},
        {"UTF-8", Manifest(kUtf8Program, kData, kShortcut, kProgramFile), kExitDoubtful, "look like UTF-8"},
        {"LF line ends", Manifest(kProgram, kData, kShortcut, kProgramFile, "\n"), kExitManifestUnread,
         "not four lines"},
        {"a fifth line", Manifest(kProgram, kData, kShortcut, kProgramFile) + "\r\n", kExitManifestUnread,
         "5 lines"},
        {"inside the Windows folder", Manifest(kProgram, "C:\\Windows\\Installer", kShortcut, kProgramFile),
         kExitFailure, "refused, a protected folder"},
        {"the public desktop", Manifest(kProgram, "C:\\Users\\Public\\Desktop", kShortcut, kProgramFile),
         kExitFailure, "refused, a protected folder"},
        {"another user's profile", Manifest(kProgram, "c:\\users\\someone\\", kShortcut, kProgramFile),
         kExitFailure, "refused, a protected folder"},
        {"an application in AppData", Manifest("C:\\Users\\someone\\AppData\\Local\\App", "", "", "a.exe"),
         kExitSuccess, "accepted"},
        {"the program folders", Manifest("C:\\Program Files (x86)", "", "", "a.exe"), kExitFailure,
         "refused, a protected folder"},
        {"a user's folder of programs", Manifest("C:\\Users\\someone\\AppData\\Local\\Programs", "", "", "a.exe"),
         kExitFailure, "every folder the system knows by name"},
        {"an application in it", Manifest("C:\\Users\\someone\\AppData\\Local\\Programs\\App", "", "", "a.exe"),
         kExitSuccess, "accepted"},
        {"a user's saved games", Manifest(kProgram, "C:\\Users\\someone\\Saved Games", kShortcut, kProgramFile),
         kExitFailure, "refused, a protected folder"},
        {"a folder that holds a user's start menu",
         Manifest(kProgram, "C:\\Users\\someone\\AppData\\Roaming\\Microsoft\\Windows", kShortcut, kProgramFile),
         kExitFailure, "refused, a protected folder"},
        {"an application's start menu folder",
         Manifest(kProgram, "C:\\Users\\someone\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\App",
                  kShortcut, kProgramFile),
         kExitSuccess, "accepted"},
        {"a drive root", Manifest("D:\\", kData, kShortcut, kProgramFile), kExitFailure, "refused, a drive root"},
        // Each line as the system opens it, as the uninstaller reads it
        // (LineSpellingTest): what that path names goes, and the guard
        // judges where the line leads.
        {"second folder through \"..\"",
         Manifest(kProgram, "C:\\ProgramData\\\xB3\xCC\xD0\xF2 \xC4\xBF\xC2\xBC\\..\\\xCA\xFD\xBE\xDD \xC4\xBF\xC2\xBC",
                  kShortcut, kProgramFile),
         kExitSuccess, "read by the system as [" + kData + "]\n  accepted"},
        {"second folder through \".\"",
         Manifest(kProgram, "C:\\ProgramData\\.\\\xCA\xFD\xBE\xDD \xC4\xBF\xC2\xBC", kShortcut, kProgramFile),
         kExitSuccess, "read by the system as [" + kData + "]\n  accepted"},
        {"second folder with a dot", Manifest(kProgram, kData + ".", kShortcut, kProgramFile), kExitSuccess,
         "read by the system as [" + kData + "]\n  accepted"},
        {"program folder with a space", Manifest(kProgram + " ", kData, kShortcut, kProgramFile), kExitSuccess,
         "read by the system as [" + kProgram + "]\n  accepted"},
        {"single file with a dot", Manifest(kProgram, kData, kShortcut + ".", kProgramFile), kExitSuccess,
         "read by the system as [" + kShortcut + "]\n  a full path: deleted as a file"},
        {"second folder leading to the Windows folder",
         Manifest(kProgram, "C:\\ProgramData\\..\\windows\\.", kShortcut, kProgramFile), kExitFailure,
         "read by the system as [C:\\windows]\n  refused, a protected folder"},
        {"a space before a backslash", Manifest(kProgram, kData + " \\", kShortcut, kProgramFile), kExitFailure,
         "a space or a dot at the end"},
        {"an element of three dots", Manifest(kProgram, "C:\\ProgramData\\...\\App", kShortcut, kProgramFile),
         kExitFailure, "makes no full path of it"},
        {"a single file naming a device", Manifest(kProgram, kData, "C:\\ProgramData\\nul.txt", kProgramFile),
         kExitFailure, "read by the system as [\\\\.\\nul]\n  the system makes no full path of it"},
        {"relative", Manifest("Program Files\\App", kData, kShortcut, kProgramFile), kExitFailure,
         "refused, not a full path"},
        {"a wildcard", Manifest(kProgram + "*", kData, kShortcut, kProgramFile), kExitFailure,
         "unsafe for a script"},
        {"a stream", Manifest(kProgram + ":x", kData, kShortcut, kProgramFile), kExitFailure,
         "another name for a place"},
        {"a relative single file", Manifest(kProgram, kData, "a.lnk", kProgramFile), kExitFailure,
         "not a full path: the uninstaller never looks for it"},
        {"a single file without a drive", Manifest(kProgram, kData, "\\Users\\a.lnk", kProgramFile),
         kExitFailure, "not a full path"},
        {"a single file ending in a backslash", Manifest(kProgram, kData, kShortcut + "\\", kProgramFile),
         kExitFailure, "names a folder, which line 3 never deletes"},
        {"bytes of no character", Manifest(kProgram, kData, kShortcut, "\x81\x7F.exe"), kExitDoubtful,
         "make no code page 936 character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckReport report = CheckManifestText(Bytes(c.bytes), "Uninstall.dat");
        EXPECT_EQ(ExitCodeOf(report), c.exitCode) << report.text;
        EXPECT_NE(report.text.find(c.said), std::string::npos) << report.text;
    }
}

// The lines are shown as their bytes, a space at the end included, and the
// confirmation as the user would read it; the closing line names the box.
TEST(CheckManifestText, ShowsTheLinesAsTheirBytes) {
    const CheckReport report =
        CheckManifestText(Bytes(Manifest(kProgram, kData + " ", kShortcut + "\\", kProgramFile)), "Uninstall.dat");
    EXPECT_NE(report.text.find("line 1, program folder: [" + kProgram + "]\n"), std::string::npos);
    EXPECT_NE(report.text.find("line 2, second folder: [" + kData + " ]\n"), std::string::npos);
    EXPECT_NE(report.text.find("line 3, single file: [" + kShortcut + "\\]\n"), std::string::npos);
    EXPECT_NE(report.text.find("[" + ConfirmationText(kProgramFile) + "]"), std::string::npos);
    EXPECT_NE(report.text.find(std::string("result 1: something named would stay, and the uninstall would report [") +
                               kTextUninstallFailed + "]\n"),
              std::string::npos)
        << report.text;

    const CheckReport damaged = CheckManifestText(Bytes("C:\\App\nC:\\Data\n"), "Uninstall.dat");
    EXPECT_NE(damaged.text.find("line 1: [C:\\App\nC:\\Data\n]"), std::string::npos) << damaged.text;
    EXPECT_NE(damaged.text.find(std::string("report [") + kTextManifestDamaged + "]"), std::string::npos);
}

// What the Windows check adds: a finding that stops everything, one that
// leaves a line, and a line that names nothing, each sums up differently;
// a first stage that cannot relocate fails before any manifest is read.
TEST(ExitCodeOf, OrdersTheFindings) {
    const struct {
        const char* name;
        Outcome outcome;
        bool firstStageFails;
        const char* unreadBox;
        int exitCode;
    } cases[] = {
        {"fine", Outcome::kFine, false, "", kExitSuccess},
        {"nothing there", Outcome::kNothingThere, false, "", kExitDoubtful},
        {"stays", Outcome::kStays, false, "", kExitFailure},
        {"blocks", Outcome::kBlocks, false, "", kExitFailure},
        {"manifest missing", Outcome::kFine, false, kTextManifestMissing, kExitManifestUnread},
        {"no copy, manifest missing", Outcome::kBlocks, true, kTextManifestMissing, kExitFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckReport report;
        report.unreadBox = c.unreadBox;
        report.firstStageFails = c.firstStageFails;
        AddFinding(&report, c.outcome, "words");
        EXPECT_EQ(ExitCodeOf(report), c.exitCode);
        EXPECT_EQ(report.text, "  words\r\n");
    }
}

}  // namespace
