#include "manifest_check.h"

#include "removal_scripts.h"
#include "uninstall_texts.h"

namespace {

// Bytes of the UTF-8 character that `lead` opens; 0 for a byte that opens none.
size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool StartsWith(const ByteBuffer& bytes, const char* prefix, size_t size) {
    if (bytes.size() < size) return false;
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<unsigned char>(prefix[i])) return false;
    }
    return true;
}

bool HoldsLineEndByte(const AnsiText& line) {
    return line.find('\r') != AnsiText::npos || line.find('\n') != AnsiText::npos;
}

// Why a line whose full path the system would not make, or not as a plain
// drive or share path, stays.
constexpr char kNoUsableFullPath[] =
    "the system makes no full path of it that the uninstaller can use (a device name, an element of dots only, "
    "or characters outside code page 936): it stays";

// Enough to show where the lines of a damaged file go wrong.
constexpr size_t kLinesShownOfADamagedFile = 8;

void Indent(CheckReport* report, const AnsiText& words) { AddLine(report, "  " + words); }

// "[" + the bytes as they are + "]": a space at the end shows.
AnsiText Bracketed(const AnsiText& text) { return "[" + text + "]"; }

// Compared without case, byte by byte: the four bytes the confirmation drops.
bool EndsWithExe(const AnsiText& name) {
    if (name.size() < 4) return false;
    const char* const exe = ".exe";
    for (size_t i = 0; i < 4; ++i) {
        char byte = name[name.size() - 4 + i];
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
        if (byte != exe[i]) return false;
    }
    return true;
}

}  // namespace

bool LooksLikeUtf8(const AnsiText& text, size_t pos) {
    bool longCharacter = false;
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            ++pos;
            continue;
        }
        const size_t length = Utf8Length(byte);
        if (length == 0 || pos + length > text.size()) return false;
        for (size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return false;
        }
        longCharacter = longCharacter || length >= 3;
        pos += length;
    }
    return longCharacter;
}

const char* const kLineRoles[4] = {"program folder", "second folder", "single file", "program file"};

ManifestReading ReadManifestBytes(const ByteBuffer& bytes) {
    ManifestReading reading;
    reading.byteCount = bytes.size();
    const AnsiText text = BytesToText(bytes);
    reading.endsAtZeroByte = text.size() < bytes.size();
    reading.lines = SplitText(text, "\r\n");
    reading.fourLines = ParseManifest(bytes, &reading.manifest);
    for (const AnsiText& line : reading.lines) reading.bareLineEnds = reading.bareLineEnds || HoldsLineEndByte(line);
    size_t textStart = 0;
    if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
        reading.mark = ByteOrderMark::kUtf8;
        textStart = 3;
    } else if (StartsWith(bytes, "\xFF\xFE", 2) || StartsWith(bytes, "\xFE\xFF", 2)) {
        reading.mark = ByteOrderMark::kUtf16;
    }
    for (size_t i = 0; i < reading.lines.size(); ++i) {
        reading.looksLikeUtf8 = reading.looksLikeUtf8 || LooksLikeUtf8(reading.lines[i], i == 0 ? textStart : 0);
    }
    return reading;
}

const char* FolderVerdictWords(FolderVerdict verdict) {
    switch (verdict) {
        case FolderVerdict::kRemovable:
            return "accepted: a full path the uninstaller may remove";
        case FolderVerdict::kNotFullPath:
            return "refused, not a full path: only \"X:\\...\" and \"\\\\server\\share\\...\" are taken, never "
                   "read against a current folder or drive";
        case FolderVerdict::kSpaceOrDotAtEnd:
            return "refused, a space or a dot at the end of an element that the system keeps (one before a "
                   "backslash): the folder checked might not be the folder removed";
        case FolderVerdict::kUnsafeText:
            return "refused, unsafe for a script: a double quote, a control byte, one of < > | * ? or bytes "
                   "that make no code page 936 character";
        case FolderVerdict::kRoot:
            return "refused, a drive root or a share root";
        case FolderVerdict::kAlias:
            return "refused, another name for a place: a stream (a ':' after the drive's), an "
                   "administrative share (C$, ADMIN$, IPC$, PRINT$), or a share of this computer";
        case FolderVerdict::kProtected:
            return "refused, a protected folder or one that holds one: the Windows folder and everything in "
                   "it, every folder the system knows by name (the program and system folders, ProgramData, "
                   "the users' own folders in every profile, the user's folder of programs, the Start menu's "
                   "folders, and those that applications register), the profiles, the temporary folder";
        case FolderVerdict::kLink:
            return "refused, a symbolic link, junction or mount point: never followed, link and target stay";
        case FolderVerdict::kUnresolved:
            return "cannot be examined: the system could not say what it is or where it leads, or which "
                   "folders it knows by name";
    }
    return "";
}

int ExitCodeOf(const CheckReport& report) {
    if (report.firstStageFails) return kExitFailure;
    if (!report.unreadBox.empty()) return kExitManifestUnread;
    if (report.anyBlocks || report.anyStays) return kExitFailure;
    if (report.warned || report.anyNothingThere) return kExitDoubtful;
    return kExitSuccess;
}

void AddLine(CheckReport* report, const AnsiText& line) { report->text += line + report->lineEnd; }

void AddFinding(CheckReport* report, Outcome outcome, const AnsiText& words) {
    Indent(report, words);
    switch (outcome) {
        case Outcome::kFine:
        case Outcome::kAccepted:
            break;
        case Outcome::kNothingThere:
            report->anyNothingThere = true;
            break;
        case Outcome::kStays:
            report->anyStays = true;
            break;
        case Outcome::kBlocks:
            report->anyBlocks = true;
            break;
    }
}

void AddWarning(CheckReport* report, const AnsiText& words) {
    Indent(report, "warning: " + words);
    report->warned = true;
}

void AddLineHeader(CheckReport* report, const ManifestReading& reading, int index) {
    const AnsiText& line = reading.lines[static_cast<size_t>(index)];
    AddLine(report, "line " + NumberToText(index + 1) + ", " + kLineRoles[index] + ": " + Bracketed(line));
    const size_t markBytes = index == 0 && reading.mark == ByteOrderMark::kUtf8 ? 3 : 0;
    if (LooksLikeUtf8(line, markBytes)) {
        AddWarning(report, "the bytes look like UTF-8: the uninstaller reads them as code page 936, so a Chinese "
                           "name names another path, usually one that does not exist");
    }
    if (!IsCodePage936Text(line)) {
        AddWarning(report, "bytes that make no code page 936 character: the system reads them its own way");
    }
}

void AddManifestSummary(CheckReport* report, const ManifestReading& reading) {
    AnsiText counts = NumberToText(static_cast<std::int64_t>(reading.byteCount)) + " bytes, " +
                      NumberToText(static_cast<std::int64_t>(reading.lines.size())) + " line" +
                      (reading.lines.size() == 1 ? "" : "s") + " cut at CR LF";
    Indent(report, counts);
    if (reading.mark == ByteOrderMark::kUtf8) {
        AddWarning(report, "begins with a UTF-8 byte-order mark (EF BB BF), which the uninstaller reads as the "
                           "start of line 1: write code page 936 without a mark");
    } else if (reading.mark == ByteOrderMark::kUtf16) {
        AddWarning(report, "begins with a UTF-16 byte-order mark: the uninstaller reads bytes of code page 936, "
                           "and the text ends at the first zero byte");
    }
    if (reading.endsAtZeroByte) {
        Indent(report, "a zero byte ends the text: the bytes after it are not read");
    }
    if (reading.bareLineEnds) {
        Indent(report, "a line holds a CR or an LF that is not part of a CR LF: lines must end in CR LF "
                       "(0D 0A)");
    }
    if (!reading.fourLines) {
        Indent(report, "not four lines: the uninstaller reports the file damaged and removes nothing");
        report->unreadBox = kTextManifestDamaged;
        // As read, so that a wrong line end or an extra line shows.
        for (size_t i = 0; i < reading.lines.size() && i < kLinesShownOfADamagedFile; ++i) {
            const std::int64_t number = static_cast<std::int64_t>(i) + 1;
            AddLine(report, "line " + NumberToText(number) + ": " + Bracketed(reading.lines[i]));
        }
    }
}

void AddResult(CheckReport* report) {
    const int code = ExitCodeOf(*report);
    const AnsiText start = "result " + NumberToText(code) + ": ";
    switch (code) {
        case kExitSuccess:
            AddLine(report, start + (report->textRulesOnly
                                         ? "every line passes the text rules; on Windows, uninstall-check.exe "
                                           "also looks at what the folders hold and what is in use"
                                         : "everything named would go, and the uninstall would report " +
                                               Bracketed(kTextUninstallDone)));
            break;
        case kExitFailure:
            AddLine(report, start +
                                (report->firstStageFails || report->anyBlocks ? "nothing would be removed"
                                                                              : "something named would stay") +
                                ", and the uninstall would report " + Bracketed(kTextUninstallFailed));
            break;
        case kExitManifestUnread:
            AddLine(report, start + "the uninstaller would remove nothing and report " +
                                Bracketed(report->unreadBox));
            break;
        case kExitDoubtful:
            AddLine(report, start + (report->textRulesOnly
                                         ? "the text rules accept the lines, but see the warnings: what was "
                                           "installed may stay"
                                         : "the uninstall would report " + Bracketed(kTextUninstallDone) +
                                               ", but see above: what was installed may stay"));
            break;
        default:
            break;
    }
}

RemovalGuard StandardRemovalGuard() {
    RemovalGuard guard;
    guard.protectedFolders = {
        "C:\\Program Files",
        "C:\\Program Files (x86)",
        "C:\\Program Files\\Common Files",
        "C:\\Program Files (x86)\\Common Files",
        "C:\\ProgramData",
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
    };
    // The per-user folders are the standard places of every profile.
    guard.protectedTrees = {"C:\\Windows"};
    guard.profileFolders = {"C:\\Users"};
    return guard;
}

void AddFullPathShown(CheckReport* report, const AnsiText& line, const AnsiText& fullPath) {
    if (!fullPath.empty() && fullPath != line) AddLine(report, "  read by the system as " + Bracketed(fullPath));
}

void AddFolderLineRefusal(CheckReport* report, FolderVerdict verdict) {
    // Before anything is looked at, only the full path can be unresolved.
    AddFinding(report, Outcome::kStays,
               verdict == FolderVerdict::kUnresolved ? AnsiText(kNoUsableFullPath)
                                                     : AnsiText(FolderVerdictWords(verdict)) + "; it stays");
}

bool AddSingleFileLineFindings(CheckReport* report, const AnsiText& singleFile, LinePath verdict,
                               const AnsiText& fullPath) {
    if (singleFile.empty()) {
        AddFinding(report, Outcome::kFine, "empty: names no file, nothing to delete");
        return false;
    }
    AddFullPathShown(report, singleFile, fullPath);
    switch (verdict) {
        case LinePath::kUsable:
            return true;
        case LinePath::kNoFullPath:
            AddFinding(report, Outcome::kStays,
                       "not a full path: the uninstaller never looks for it beside itself in the temporary folder "
                       "nor on the current drive, so it stays, the rest goes and the uninstall reports failure");
            break;
        case LinePath::kNamesFolder:
            AddFinding(report, Outcome::kStays,
                       "ends in a separator, so it names a folder, which line 3 never deletes: it stays, the rest "
                       "goes and the uninstall reports failure");
            break;
        case LinePath::kUnresolved:
            AddFinding(report, Outcome::kStays, AnsiText(kNoUsableFullPath) + ", the rest goes");
            break;
        case LinePath::kSpaceOrDotAtEnd:
            AddFinding(report, Outcome::kStays,
                       "an element ends in a space or a dot even as the system reads it: it stays, the rest goes");
            break;
    }
    return false;
}

void AddProgramFileFindings(CheckReport* report, const AnsiText& programFileName) {
    if (programFileName.find('\\') != AnsiText::npos || programFileName.find('/') != AnsiText::npos) {
        AddWarning(report, "a path, not a file name inside line 1: the taskbar unpin looks for it in line 1");
    } else if (!EndsWithExe(programFileName)) {
        Indent(report, "note: not a name ending in \".exe\": the confirmation drops its last four bytes all "
                       "the same");
    }
    Indent(report, "the confirmation reads " + Bracketed(ConfirmationText(programFileName)));
}

CheckReport CheckManifestText(const ByteBuffer& bytes, const AnsiText& fileName) {
    CheckReport report;
    report.lineEnd = "\n";
    report.textRulesOnly = true;
    const ManifestReading reading = ReadManifestBytes(bytes);
    AddLine(&report, "manifest " + Bracketed(fileName));
    AddManifestSummary(&report, reading);
    if (reading.fourLines) {
        const RemovalGuard guard = StandardRemovalGuard();
        for (int index = 0; index < 2; ++index) {
            AddLineHeader(&report, reading, index);
            const AnsiText& line = reading.lines[static_cast<size_t>(index)];
            if (line.empty()) {
                AddFinding(&report, Outcome::kFine, "empty: names no folder, nothing to remove");
                continue;
            }
            const AnsiText fullPath = LexicalFullPath(line);
            AddFullPathShown(&report, line, fullPath);
            const FolderVerdict verdict = CheckFolderLine(line, fullPath, guard);
            if (verdict == FolderVerdict::kRemovable) {
                AddFinding(&report, Outcome::kAccepted, FolderVerdictWords(verdict));
            } else {
                AddFolderLineRefusal(&report, verdict);
            }
        }
        AddLineHeader(&report, reading, 2);
        const AnsiText& single = reading.manifest.singleFile;
        const AnsiText singlePath = LexicalFullPath(single);
        if (AddSingleFileLineFindings(&report, single, JudgeLinePath(single, singlePath, true), singlePath)) {
            AddFinding(&report, Outcome::kAccepted, "a full path: deleted as a file, and only as one");
        }
        AddLineHeader(&report, reading, 3);
        AddProgramFileFindings(&report, reading.manifest.programFileName);
    }
    AddResult(&report);
    return report;
}
