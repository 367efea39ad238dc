// The uninstall check's reading of a manifest, for a packager before shipping:
// the four lines as the uninstaller reads them, what their bytes look like,
// each line's verdict in plain words, and the result as an exit code. The
// verdicts themselves are the uninstaller's (folder_rules.h, manifest.h);
// this only gathers and words them. Portable: the check on the build machine
// and the check on Windows print the same report through it.
#pragma once

#include "folder_rules.h"
#include "manifest.h"
#include "text/ansi_text.h"

// A byte-order mark at the start of the file: the uninstaller skips none, so
// its bytes become the start of line 1.
enum class ByteOrderMark { kNone, kUtf8, kUtf16 };

// The manifest's bytes as the uninstaller reads them, and what else they show.
struct ManifestReading {
    size_t byteCount = 0;
    TextList lines;            // the text up to the first zero byte, cut at CR LF
    bool fourLines = false;    // ParseManifest accepts it
    UninstallManifest manifest;  // when fourLines
    ByteOrderMark mark = ByteOrderMark::kNone;
    bool looksLikeUtf8 = false;   // a line does (LooksLikeUtf8), the mark left out
    bool endsAtZeroByte = false;  // a zero byte ends the text before the file's end
    bool bareLineEnds = false;    // a CR or an LF that is not part of a CR LF
};

ManifestReading ReadManifestBytes(const ByteBuffer& bytes);

// True when `text` from `pos` on is valid UTF-8 holding a character of three
// or more bytes. Chinese text in UTF-8 takes three bytes a character, and
// such text is often valid code page 936 as well (other characters); code
// page 936 text rarely forms such sequences by chance, two-byte ones often.
bool LooksLikeUtf8(const AnsiText& text, size_t pos = 0);

// The roles of the four lines, as the report names them.
extern const char* const kLineRoles[4];

// A folder line's verdict in plain words, with its reason: what a packager
// reads beside the line.
const char* FolderVerdictWords(FolderVerdict verdict);

// What the check concludes about one line of the manifest, or one other
// precondition of the uninstall (the temporary folder).
enum class Outcome {
    kFine,        // goes as asked, names nothing (an empty line), or is only a name
    kAccepted,    // passes the text rules; what is there was not looked at
    kNothingThere,  // names something that does not exist: nothing to remove,
                    // which the uninstaller counts as done
    kStays,       // would be left: the uninstaller reports failure
    kBlocks,      // stops the uninstall before anything goes
};

// The check's result: what it wrote and the exit code that sums it up.
struct CheckReport {
    AnsiText lineEnd = "\r\n";   // after each line of `text`
    AnsiText text;
    bool textRulesOnly = false;   // no system was asked: the check on the build machine
    AnsiText unreadBox;           // the box of a manifest that is missing or not four lines
    bool firstStageFails = false;  // the uninstaller cannot relocate: it reports failure before the manifest
    bool warned = false;        // a warning that may mean the lines do not name what was installed
    bool anyStays = false;
    bool anyBlocks = false;
    bool anyNothingThere = false;
};

// The exit codes of both checks.
constexpr int kExitSuccess = 0;         // everything named would go and the uninstall report success
constexpr int kExitFailure = 1;         // the uninstall would report failure ("卸载失败")
constexpr int kExitManifestUnread = 2;  // the manifest is missing or not four lines: the uninstaller says
                                        // so and removes nothing
constexpr int kExitDoubtful = 3;        // the uninstall would report success, but a line names nothing
                                        // that exists or the bytes look wrong: what was installed may stay
constexpr int kExitUsage = 4;           // not one argument

int ExitCodeOf(const CheckReport& report);

// One line of text, then the report's line end.
void AddLine(CheckReport* report, const AnsiText& line);

// A finding: its words, indented under the line it belongs to, and what it
// means for the result.
void AddFinding(CheckReport* report, Outcome outcome, const AnsiText& words);

void AddWarning(CheckReport* report, const AnsiText& words);

// "line N, <role>: [<the line's bytes>]", then a warning when the line holds
// bytes that make no code page 936 character.
void AddLineHeader(CheckReport* report, const ManifestReading& reading, int index);

// The file's size, its line count and line ends, and the warnings about its
// encoding, zero bytes and bare line ends. When the uninstaller would not
// accept the lines: the lines as read, and the report marked unread.
void AddManifestSummary(CheckReport* report, const ManifestReading& reading);

// The closing line: the exit code, and the box the user would see.
void AddResult(CheckReport* report);

// The system's folders by their standard paths on a default installation
// (drive C), for judging a manifest's text away from the machine it will
// run on: the Windows folder and everything in it, the program folders,
// ProgramData, the Start menu's folders, the folder of profiles, and in
// every profile the per-user known folders at their default places.
RemovalGuard StandardRemovalGuard();

// The text rules alone, as on the build machine: each line made the full
// path the system would open for it (LexicalFullPath), then each folder line
// judged by CheckFolderLine against StandardRemovalGuard and the single file
// by JudgeLinePath, as the uninstaller judges them before anything goes; the
// program file name for its form.
CheckReport CheckManifestText(const ByteBuffer& bytes, const AnsiText& fileName);

// What shows beside a line that the system opens by another spelling: the
// full path it reads, which everything after is done to.
void AddFullPathShown(CheckReport* report, const AnsiText& line, const AnsiText& fullPath);

// The finding on a folder line that its text or its full path refuses
// (CheckFolderLine): it stays.
void AddFolderLineRefusal(CheckReport* report, FolderVerdict verdict);

// The findings on line 3 (`singleFile`) from its verdict (JudgeLinePath) and
// the full path the system opens for it: an empty line names nothing, a
// refused one stays while the rest goes; a usable one shows its full path
// where that is spelled otherwise. True when what is there is still to be
// looked at.
bool AddSingleFileLineFindings(CheckReport* report, const AnsiText& singleFile, LinePath verdict,
                               const AnsiText& fullPath);

// The findings about line 4 that its text alone gives (a path, or no
// four-byte extension), and the confirmation the user would read.
void AddProgramFileFindings(CheckReport* report, const AnsiText& programFileName);
