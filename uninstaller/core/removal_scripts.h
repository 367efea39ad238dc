// The texts of the scripts the uninstaller writes: the batch script that
// removes one folder tree, the script-host file that deletes the relocated
// copy, and the batch script that does so where there is no script host.
#pragma once

#include "text/ansi_text.h"

// The folder removal template: two lines joined by CR LF, 41 bytes.
AnsiText FolderScriptTemplate();

// True when every byte of 0x80 and above opens a character of code page 936
// together with the byte after it (lead 0x81-0xFE, second byte 0x40-0x7E or
// 0x80-0xFE).
bool IsCodePage936Text(const AnsiText& text);

// True when `path` can be written into a batch script so that cmd reads it as
// that path and nothing else: no double quote, no byte below 0x20 (CR, LF and
// the other control bytes) and none of < > | * ?. Double-byte characters are
// stepped over as a whole, so their second byte is no | or \. Bytes of 0x80
// and above that do not make a character of code page 936 (lead 0x81-0xFE,
// second byte 0x40-0x7E or 0x80-0xFE) are refused too: the system would read
// them differently from this scan.
bool IsScriptSafePath(const AnsiText& path);

// `path` with every % doubled, which a batch file reads back as one %.
AnsiText EscapeForBatch(const AnsiText& path);

// Fills the template: the folder (with a trailing backslash added when it has
// none, and % doubled) and the script's own file name. The name is filled in
// first and the folder last, so a folder whose path holds the placeholder
// text is written as it is. False, with `script` untouched, for a path that
// IsScriptSafePath refuses or an empty one.
bool FolderRemovalScript(const AnsiText& path, const AnsiText& scriptName, AnsiText* script);

// The five-line self-removal script: waits a second, then deletes
// `folder` + `executableName` and then itself (`folder` + "tem.vbs").
// `folder` ends in a backslash.
AnsiText SelfRemovalScript(const AnsiText& folder, const AnsiText& executableName);

// Seconds the batch self-removal goes on trying, one attempt a second; where
// a script host may be running "tem.vbs", also the seconds it gives the host
// before it takes over.
constexpr int kSelfRemovalBatchTries = 30;

// The batch script that deletes the relocated copy when the script host
// cannot: it tries to delete `copyPath` once a second, at most
// kSelfRemovalBatchTries times, pausing through `pingPath` (the system's
// ping, two echoes of the loopback address a second apart), then deletes
// itself (`scriptPath`).
// With `hostScriptPath` ("tem.vbs", handed to the shell, which reported a
// failure although a host may have started on it), the script first leaves
// both files to that host: once a second it looks whether the host script
// is gone (the host's last step: nothing is left to do) and touches nothing
// for kSelfRemovalBatchTries seconds, or twice as long once the copy is gone
// (the host is between its two deletions). Only then does it delete the
// copy as above, and the host script, hidden as it is, if still there: a host
// that started deletes both long before, and never finds one gone.
// Every path is written quoted, with % doubled. False, with `script`
// untouched, when a path is empty (`hostScriptPath` may be) or one that
// IsScriptSafePath refuses.
bool SelfRemovalBatch(const AnsiText& copyPath, const AnsiText& hostScriptPath, const AnsiText& scriptPath,
                      const AnsiText& pingPath, AnsiText* script);
