// Any bytes as the manifest file. What is read from it, and the scripts built
// from its two folder lines, must keep to the manifest and script rules
// whatever the lines hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "folder_rules.h"
#include "fuzz_check.h"
#include "manifest.h"
#include "oracles.h"
#include "removal_scripts.h"
#include "uninstall_texts.h"

namespace {

const std::string kCrLf = "\r\n";
const std::string kScriptName = "1797798120005_Speed.bat";
// C:\Users\用户\AppData\Local\Temp\ (the relocated copy's folder)
const std::string kTempFolder = "C:\\Users\\\xD3\xC3\xBB\xA7\\AppData\\Local\\Temp\\";
const RemovalGuard kGuard = {{"C:\\Windows", "C:\\Users\\\xD3\xC3\xBB\xA7", "C:\\Program Files", ""},
                             {"MYPC", "mypc.example.com"},
                             {},
                             {}};
// The same folders as the comparison reads them, element by element. None
// holds a letter with a double-byte case, so ASCII case is all there is to fold.
const fuzz::Texts kProtectedElements[] = {
    {"c:", "windows"},
    {"c:", "users", "\xD3\xC3\xBB\xA7"},
    {"c:", "program files"},
};
// This computer's names as compared: lower case, no trailing dots.
const fuzz::Texts kMachineNames = {"localhost", "mypc", "mypc.example.com"};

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
    const bool safe = fuzz::ScriptSafeByRules(path);
    FUZZ_CHECK(IsScriptSafePath(path) == safe);
    FUZZ_CHECK(built == (safe && !path.empty()));
    if (!built) {
        FUZZ_CHECK(script == "untouched");
        return;
    }
    CheckSafePathBytes(path);

    // The whole script, from its literal pieces: the folder goes in as it is
    // (a placeholder text in it included), with its % doubled.
    const std::string folder = fuzz::EndsInRealBackslash(path) ? path : path + "\\";
    FUZZ_CHECK(script == "Rd /s /q \"" + DoublePercents(folder) + "\"\r\nDel /f /q \"1797798120005_Speed.bat\"");
    const TextList lines = ScriptLines(script);
    FUZZ_CHECK(lines.size() == 2);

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

// One element as folders are compared: ASCII letters lower-cased (never a
// second byte), trailing dots and spaces dropped. For a script-safe path no
// second byte is a dot or a space, so the bytes can be dropped one by one.
std::string ComparedElement(const std::string& element) {
    std::string compared;
    fuzz::ForEachChar(element, [&](size_t pos, size_t size) {
        std::string character = element.substr(pos, size);
        if (size == 1 && fuzz::AsciiLetter(character[0])) character[0] = static_cast<char>(character[0] | 0x20);
        compared += character;
    });
    while (!compared.empty() && (compared.back() == '.' || compared.back() == ' ')) compared.pop_back();
    return compared;
}

// A share whose server could be an address literal of some form.
bool MayBeAnAddress(const std::string& path) {
    if (!fuzz::PathSeparator(path[0])) return false;
    const fuzz::Texts elements = fuzz::PathElements(path);
    std::string server;
    for (const std::string& element : elements) {
        if (!element.empty()) {
            server = ComparedElement(element);
            break;
        }
    }
    const std::string literal = "ipv6-literal.net";
    return server.find_first_not_of("0123456789abcdefx.") == std::string::npos ||
           (server.size() >= literal.size() && server.compare(server.size() - literal.size(), literal.size(), literal) == 0);
}

// A drive's share ("c$") or one of the system's own, in compared form.
bool AdministrativeShareByRules(const std::string& share) {
    if (share.size() == 2 && share[0] >= 'a' && share[0] <= 'z' && share[1] == '$') return true;
    return share == "admin$" || share == "ipc$" || share == "print$";
}

// The verdict for `path` against kGuard, in the order the checks apply.
FolderVerdict VerdictByRules(const std::string& path) {
    if (path.size() == 2 && fuzz::AsciiLetter(path[0]) && path[1] == ':') return FolderVerdict::kRoot;
    if (!fuzz::FullPathByRules(path)) return FolderVerdict::kNotFullPath;
    const fuzz::Texts elements = fuzz::PathElements(path);
    for (const std::string& element : elements) {
        if (!element.empty() && element.find_first_not_of(". ") == std::string::npos) return FolderVerdict::kNotFullPath;
    }
    for (const std::string& element : elements) {
        if (!element.empty() && (element.back() == ' ' || element.back() == '.')) return FolderVerdict::kSpaceOrDotAtEnd;
    }
    if (!fuzz::ScriptSafeByRules(path)) return FolderVerdict::kUnsafeText;
    fuzz::Texts compared;
    for (const std::string& element : elements) {
        if (!element.empty()) compared.push_back(ComparedElement(element));
    }
    const bool share = fuzz::PathSeparator(path[0]);
    if (compared.size() == (share ? 2u : 1u)) return FolderVerdict::kRoot;
    // ':' is below 0x40, never a second byte: any after the drive's is a stream.
    if (path.find(':', share ? 0 : 2) != std::string::npos) return FolderVerdict::kAlias;
    if (share && (AdministrativeShareByRules(compared[1]) ||
                  std::find(kMachineNames.begin(), kMachineNames.end(), compared[0]) != kMachineNames.end())) {
        return FolderVerdict::kAlias;
    }
    for (const fuzz::Texts& folder : kProtectedElements) {
        if (!share && compared.size() <= folder.size() && std::equal(compared.begin(), compared.end(), folder.begin())) {
            return FolderVerdict::kProtected;
        }
    }
    return FolderVerdict::kRemovable;
}

void CheckFolderVerdict(const std::string& path) {
    FUZZ_CHECK(IsFullPath(path) == fuzz::FullPathByRules(path));
    const FolderVerdict verdict = CheckFolderForRemoval(path, kGuard);
    const FolderVerdict expected = VerdictByRules(path);
    // Address literals of this computer (127.1, 0x7f.0.0.1, ::1 as an IPv6
    // literal name) are the unit tests' to decide; here such a server may be
    // either.
    if (!(expected == FolderVerdict::kRemovable && MayBeAnAddress(path))) FUZZ_CHECK(verdict == expected);
    FUZZ_CHECK(verdict == expected || verdict == FolderVerdict::kAlias);
    if (verdict == FolderVerdict::kRemovable) {
        AnsiText script;
        FUZZ_CHECK(FolderRemovalScript(path, kScriptName, &script));
    }
    // The script adds the missing backslash, so it may not change the verdict.
    if (fuzz::ScriptSafeByRules(path) && !fuzz::EndsInRealBackslash(path)) {
        FUZZ_CHECK(CheckFolderForRemoval(path + "\\", kGuard) == verdict);
    }
    const AnsiText comparable = ComparablePath(path);
    FUZZ_CHECK(ComparablePath(comparable) == comparable);
}

// The self-removal script from its literal pieces, the folder and the name
// put in as they are.
void CheckSelfRemovalScript(const std::string& folder, const std::string& executableName) {
    const AnsiText script = SelfRemovalScript(folder, executableName);
    FUZZ_CHECK(ScriptLines(script).size() == 5);
    FUZZ_CHECK(script ==
               "  Dim fso\r\n"
               "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
               "  Wscript.Sleep(1000)\r\n"
               "  fso.DeleteFile(\"" + folder + executableName + "\")\r\n"
               "  fso.DeleteFile(\"" + folder + "tem.vbs\")");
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
    const fuzz::Texts lines = fuzz::SplitByRules(text, kCrLf);
    FUZZ_CHECK(accepted == (lines.size() == 4));
    if (accepted) {
        FUZZ_CHECK(manifest.programFolder == lines[0] && manifest.secondFolder == lines[1] &&
                   manifest.singleFile == lines[2] && manifest.programFileName == lines[3]);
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
        // "是否需要卸载 " name " 全部文件？"
        FUZZ_CHECK(ConfirmationText(fileName) == "\xCA\xC7\xB7\xF1\xD0\xE8\xD2\xAA\xD0\xB6\xD4\xD8 " + name +
                                                     " \xC8\xAB\xB2\xBF\xCE\xC4\xBC\xFE\xA3\xBF");
    }

    // The scripts of lines 1 and 2; for a rejected file, of its first two
    // lines all the same, so that odd paths are reached without the count.
    const std::string line1 = accepted ? manifest.programFolder : lines.empty() ? text : lines[0];
    const std::string line2 = accepted ? manifest.secondFolder : lines.size() < 2 ? std::string() : lines[1];
    for (const std::string& path : {line1, line2}) {
        CheckFolderScript(path);
        CheckFolderVerdict(path);
    }
    // The relocated copy's own script, spelled out whole: 卸载.exe in the
    // temporary folder.
    FUZZ_CHECK(SelfRemovalScript(kTempFolder, kRelocatedCopyName) ==
               "  Dim fso\r\n"
               "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
               "  Wscript.Sleep(1000)\r\n"
               "  fso.DeleteFile(\"C:\\Users\\\xD3\xC3\xBB\xA7\\AppData\\Local\\Temp\\\xD0\xB6\xD4\xD8.exe\")\r\n"
               "  fso.DeleteFile(\"C:\\Users\\\xD3\xC3\xBB\xA7\\AppData\\Local\\Temp\\tem.vbs\")");
    if (accepted && !HoldsCrOrLf(line1) && !HoldsCrOrLf(manifest.programFileName)) {
        CheckSelfRemovalScript(line1 + "\\", manifest.programFileName);
    }
    return 0;
}
