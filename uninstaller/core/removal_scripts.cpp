#include "removal_scripts.h"

#include "uninstall_texts.h"

AnsiText FolderScriptTemplate() {
    return AnsiText("Rd /s /q \"") + kPlaceholderFolder + "\"\r\nDel /f /q \"" + kPlaceholderScriptName + "\"";
}

bool IsCodePage936Text(const AnsiText& text) {
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (!IsLeadByte(byte)) continue;
        if (byte == 0x80 || byte == 0xFF || pos + 1 >= text.size()) return false;
        const unsigned char trail = static_cast<unsigned char>(text[pos + 1]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
        ++pos;
    }
    return true;
}

bool IsScriptSafePath(const AnsiText& path) {
    // Only a character of the code page is stepped over: the system reads
    // anything else its own way, so a quote or a line end could hide behind a
    // lead byte, or a lead byte at the end could join the backslash added
    // after it.
    if (!IsCodePage936Text(path)) return false;
    for (size_t pos = 0; pos < path.size(); ++pos) {
        const unsigned char byte = static_cast<unsigned char>(path[pos]);
        if (IsLeadByte(byte)) {
            ++pos;
            continue;
        }
        if (byte < 0x20) return false;
        switch (byte) {
            case '"':
            case '<':
            case '>':
            case '|':
            case '*':
            case '?':
                return false;
            default:
                break;
        }
    }
    return true;
}

AnsiText EscapeForBatch(const AnsiText& path) { return ReplaceAll(path, "%", "%%"); }

bool FolderRemovalScript(const AnsiText& path, const AnsiText& scriptName, AnsiText* script) {
    if (path.empty() || !IsScriptSafePath(path)) return false;
    AnsiText folder = path;
    if (!EndsWithBackslash(folder)) folder += '\\';
    // The name first: the folder goes in last so that no text of its own is
    // taken for a placeholder.
    AnsiText text = ReplaceAll(FolderScriptTemplate(), kPlaceholderScriptName, scriptName);
    *script = ReplaceAll(text, kPlaceholderFolder, EscapeForBatch(folder));
    return true;
}

AnsiText SelfRemovalScript(const AnsiText& folder, const AnsiText& executableName) {
    return AnsiText("  Dim fso\r\n") +
           "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
           "  Wscript.Sleep(1000)\r\n"
           "  fso.DeleteFile(\"" + folder + executableName + "\")\r\n"
           "  fso.DeleteFile(\"" + folder + kSelfRemovalScriptName + "\")";
}

namespace {

AnsiText QuotedForBatch(const AnsiText& path) { return "\"" + EscapeForBatch(path) + "\""; }

}  // namespace

bool SelfRemovalBatch(const AnsiText& copyPath, const AnsiText& hostScriptPath, const AnsiText& scriptPath,
                      const AnsiText& pingPath, AnsiText* script) {
    for (const AnsiText* path : {&copyPath, &scriptPath, &pingPath}) {
        if (path->empty() || !IsScriptSafePath(*path)) return false;
    }
    if (!hostScriptPath.empty() && !IsScriptSafePath(hostScriptPath)) return false;
    const AnsiText copy = QuotedForBatch(copyPath);
    const AnsiText pause = QuotedForBatch(pingPath) + " -n 2 127.0.0.1 >nul\r\n";
    const AnsiText tries = NumberToText(kSelfRemovalBatchTries);
    // A goto loop with a counter: a for loop's %%i would also be read inside
    // a path whose % are doubled.
    AnsiText text = AnsiText("@echo off\r\n") + "set tries=0\r\n";
    // The copy's last label: where the copy loop goes once it is done.
    AnsiText copyDone = "end";
    if (!hostScriptPath.empty()) {
        const AnsiText host = QuotedForBatch(hostScriptPath);
        // Once the copy is gone, the host is between its two deletions: it
        // is given as long again.
        const int betweenDeletions = 2 * kSelfRemovalBatchTries;
        copyDone = "script";
        text += ":host\r\n"
                "if not exist " + host + " goto end\r\n"
                "set /a tries+=1\r\n"
                "if %tries% lss " + tries + " goto pause\r\n"
                "if exist " + copy + " goto copy\r\n"
                "if %tries% geq " + NumberToText(betweenDeletions) + " goto copy\r\n"
                ":pause\r\n" +
                pause +
                "goto host\r\n"
                ":copy\r\n"
                "set tries=0\r\n";
    }
    text += ":retry\r\n"
            "del /f /q " + copy + " >nul 2>&1\r\n"
            "if not exist " + copy + " goto " + copyDone + "\r\n"
            "set /a tries+=1\r\n"
            "if %tries% geq " + tries + " goto " + copyDone + "\r\n" +
            pause +
            "goto retry\r\n";
    if (!hostScriptPath.empty()) {
        text += ":script\r\n"
                "del /f /q /a " + QuotedForBatch(hostScriptPath) + " >nul 2>&1\r\n";
    }
    *script = text + ":end\r\n" + "del /f /q " + QuotedForBatch(scriptPath);
    return true;
}
