// Any bytes as the manifest file. What is read from it, and the scripts built
// from its two folder lines, must keep to the manifest and script rules
// whatever the lines hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "folder_rules.h"
#include "fuzz_check.h"
#include "manifest.h"
#include "removal_scripts.h"
#include "uninstall_texts.h"

namespace {

const std::string kCrLf = "\r\n";
const std::string kScriptName = "1797798120005_Speed.bat";
// C:\Users\用户\AppData\Local\Temp\ (the relocated copy's folder)
const std::string kTempFolder = "C:\\Users\\\xD3\xC3\xBB\xA7\\AppData\\Local\\Temp\\";
const RemovalGuard kGuard = {{"C:\\Windows", "C:\\Users\\\xD3\xC3\xBB\xA7", "C:\\Program Files", ""},
                             {"MYPC", "mypc.example.com"}};

std::string DoublePercents(const std::string& text) {
    std::string doubled;
    for (char byte : text) {
        doubled += byte;
        if (byte == '%') doubled += '%';
    }
    return doubled;
}

bool HoldsCrOrLf(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The script's lines, cut at CR LF; no CR or LF may stand anywhere else.
TextList ScriptLines(const std::string& script) {
    TextList lines;
    size_t start = 0;
    for (;;) {
        const size_t crlf = script.find(kCrLf, start);
        lines.push_back(script.substr(start, crlf == std::string::npos ? std::string::npos : crlf - start));
        FUZZ_CHECK(!HoldsCrOrLf(lines.back()));
        if (crlf == std::string::npos) return lines;
        start = crlf + kCrLf.size();
    }
}

void CheckSafePathBytes(const std::string& path) {
    // Bytes below 0x40 are never the second byte of a character here, so
    // they can be looked for anywhere; a '|' may only be a second byte.
    for (char byte : path) {
        const unsigned char value = static_cast<unsigned char>(byte);
        FUZZ_CHECK(value >= 0x20 && byte != '"' && byte != '<' && byte != '>' && byte != '*' && byte != '?');
    }
    FUZZ_CHECK(!fuzz::EndsInLoneLead(path));
    fuzz::ForEachChar(path, [&](size_t pos, size_t size) { FUZZ_CHECK(size == 2 || path[pos] != '|'); });
}

void CheckFolderScript(const std::string& path) {
    AnsiText script = "untouched";
    const bool built = FolderRemovalScript(path, kScriptName, &script);
    const bool safe = IsScriptSafePath(path);
    FUZZ_CHECK(built == (safe && !path.empty()));
    if (!built) {
        FUZZ_CHECK(script == "untouched");
        return;
    }
    CheckSafePathBytes(path);

    const TextList lines = ScriptLines(script);
    FUZZ_CHECK(lines.size() == 2);
    FUZZ_CHECK(lines[1] == "Del /f /q \"" + kScriptName + "\"");
    const std::string folder = fuzz::EndsInRealBackslash(path) ? path : path + "\\";
    FUZZ_CHECK(lines[0] == "Rd /s /q \"" + DoublePercents(folder) + "\"");

    // The folder between the quotes: no quote or control byte, every % one
    // of a pair, a real backslash at the end.
    const std::string inQuotes = lines[0].substr(10, lines[0].size() - 11);
    for (size_t pos = 0; pos < inQuotes.size(); ++pos) {
        FUZZ_CHECK(inQuotes[pos] != '"' && static_cast<unsigned char>(inQuotes[pos]) >= 0x20);
        if (inQuotes[pos] == '%') {
            FUZZ_CHECK(pos + 1 < inQuotes.size() && inQuotes[pos + 1] == '%');
            ++pos;
        }
    }
    FUZZ_CHECK(fuzz::EndsInRealBackslash(inQuotes));

    // The folder with and without its trailing backslash gives one script.
    if (!fuzz::EndsInRealBackslash(path)) {
        AnsiText withBackslash;
        FUZZ_CHECK(FolderRemovalScript(path + "\\", kScriptName, &withBackslash));
        FUZZ_CHECK(withBackslash == script);
    }
}

void CheckFolderVerdict(const std::string& path) {
    const FolderVerdict verdict = CheckFolderForRemoval(path, kGuard);
    if (verdict == FolderVerdict::kRemovable) {
        FUZZ_CHECK(IsFullPath(path));
        AnsiText script;
        FUZZ_CHECK(FolderRemovalScript(path, kScriptName, &script));
    }
    // The script adds the missing backslash, so it may not change the verdict.
    if (IsScriptSafePath(path) && !fuzz::EndsInRealBackslash(path)) {
        FUZZ_CHECK(CheckFolderForRemoval(path + "\\", kGuard) == verdict);
    }
    const AnsiText comparable = ComparablePath(path);
    FUZZ_CHECK(ComparablePath(comparable) == comparable);
}

void CheckSelfRemovalScript(const std::string& folder, const std::string& executableName) {
    const TextList lines = ScriptLines(SelfRemovalScript(folder, executableName));
    FUZZ_CHECK(lines.size() == 5);
    FUZZ_CHECK(lines[2] == "  Wscript.Sleep(1000)");
    FUZZ_CHECK(lines[3] == "  fso.DeleteFile(\"" + folder + executableName + "\")");
    FUZZ_CHECK(lines[4] == "  fso.DeleteFile(\"" + folder + kSelfRemovalScriptName + "\")");
}

// No CR LF at a character boundary of a line read from the manifest.
void CheckLine(const std::string& line) {
    fuzz::ForEachChar(line, [&](size_t pos, size_t) { FUZZ_CHECK(line.compare(pos, 2, kCrLf) != 0); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const ByteBuffer bytes(data, data + size);
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));  // the text ends at the first zero byte

    UninstallManifest manifest;
    const bool accepted = ParseManifest(bytes, &manifest);
    const TextList lines = SplitText(text, kCrLf);
    FUZZ_CHECK(accepted == (lines.size() == 4));
    if (accepted) {
        const std::string joined = manifest.programFolder + kCrLf + manifest.secondFolder + kCrLf +
                                   manifest.singleFile + kCrLf + manifest.programFileName;
        FUZZ_CHECK(joined == text || joined + kCrLf == text);
        for (const std::string* line : {&manifest.programFolder, &manifest.secondFolder, &manifest.singleFile,
                                        &manifest.programFileName}) {
            CheckLine(*line);
        }
        const std::string& fileName = manifest.programFileName;
        const AnsiText name = ConfirmationName(fileName);
        FUZZ_CHECK(name == fileName.substr(0, fileName.size() > 4 ? fileName.size() - 4 : 0));
        FUZZ_CHECK(ConfirmationText(fileName) == kTextConfirmBefore + name + kTextConfirmAfter);
    }

    // The scripts of lines 1 and 2; for a rejected file, of its first two
    // lines all the same, so that odd paths are reached without the count.
    const std::string line1 = accepted ? manifest.programFolder : lines.empty() ? text : lines[0];
    const std::string line2 = accepted ? manifest.secondFolder : lines.size() < 2 ? std::string() : lines[1];
    for (const std::string& path : {line1, line2}) {
        CheckFolderScript(path);
        CheckFolderVerdict(path);
    }
    CheckSelfRemovalScript(kTempFolder, kRelocatedCopyName);
    if (accepted && !HoldsCrOrLf(line1) && !HoldsCrOrLf(manifest.programFileName)) {
        CheckSelfRemovalScript(line1 + "\\", manifest.programFileName);
    }
    return 0;
}
