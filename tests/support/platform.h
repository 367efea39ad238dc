// Which Wine runs the tests, and what differs between the two the suite runs
// under (Debian 12's Wine 8 and Debian 13's Wine 10). Everything that depends
// on the platform is told here; the tests ask, they never test a version.
//  - The temporary folder is C:\users\<user>\Temp under Wine 8 and
//    C:\users\<user>\AppData\Local\Temp under Wine 10: the tests always take
//    it from GetTempPath, never from a fixed path.
//  - Wine 8's script host stops at WScript.Sleep, so a "tem.vbs" handed to
//    it never removes anything; Wine 10's runs the script through. The
//    prefix's handler of .vbs files (record_open.exe) records what it was
//    asked to open and, where scripts run through, hands it on to the script
//    host, so the self-removal is seen to its end there.
//  - Neither Wine removes a deleted file's name while another handle holds
//    it open (sharing everything), nor reports POSIX unlink on its volume.
//    Windows does from Windows 10 1903 (build 18362) on, on a local fixed
//    volume that reports it (NTFS); earlier builds keep the name although
//    NTFS reports the flag, and so does FAT everywhere.
//  - Neither Wine removes a link as itself: FILE_FLAG_OPEN_REPARSE_POINT is
//    ignored, RemoveDirectory on a folder link deletes its empty target and
//    DeleteFile on a file link deletes the target file. The uninstaller
//    leaves a tree that holds a link alone there.
//  - Wine does not mark a message box asked for with MB_TOPMOST as a topmost
//    window; Windows does, so there the bit is seen on every box.
// Header only: the helper programs use it as well as the tests.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

namespace testsupport {

// The major number of the Wine running this process, from ntdll's
// wine_get_version; 0 when not under Wine.
inline int WineMajorVersion() {
    using WineGetVersion = const char*(CDECL*)();
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll) return 0;
    auto get = reinterpret_cast<WineGetVersion>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return get ? std::atoi(get()) : 0;
}

// Wine 10 is the first Wine the suite has seen run "tem.vbs" to its end;
// Windows always does.
constexpr int kFirstWineRunningScripts = 10;

// The script host that the handler hands a script on to.
constexpr char kScriptHost[] = "wscript.exe";

// Whether the system's script host is there: current Windows 11 builds can
// remove it (an optional feature), and then nothing runs "tem.vbs".
inline bool ScriptHostIsThere() {
    char folder[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return true;
    return GetFileAttributesA((std::string(folder) + "\\" + kScriptHost).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool ScriptHostRunsScripts() {
    int wine = WineMajorVersion();
    return wine == 0 ? ScriptHostIsThere() : wine >= kFirstWineRunningScripts;
}

// Why "tem.vbs" never ends here; empty where the script host runs it.
inline std::string WhyTheScriptHostRunsNoScript() {
    if (WineMajorVersion() != 0 && WineMajorVersion() < kFirstWineRunningScripts) {
        return "Wine 8's script host stops at WScript.Sleep, so tem.vbs never ends there";
    }
    if (!ScriptHostIsThere()) {
        return "the script host (wscript.exe) is not in the system folder: this Windows has it removed";
    }
    return std::string();
}

// The system's build number, from ntdll's RtlGetVersion, which no
// compatibility setting changes.
inline DWORD WindowsBuild() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                           reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                     : nullptr;
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return get && get(&version) == 0 ? version.dwBuildNumber : 0;
}

constexpr DWORD kFirstBuildDeletingPosix = 18362;
constexpr DWORD kSupportsPosixUnlinkRename = 0x00000400;  // FILE_SUPPORTS_POSIX_UNLINK_RENAME

// Whether the volume holding `path` ("X:\..." or "\\server\share\...")
// reports POSIX unlink, whatever the build.
inline bool VolumeReportsPosixUnlink(const char* path) {
    char volume[MAX_PATH + 1] = {};
    DWORD flags = 0;
    return GetVolumePathNameA(path, volume, sizeof volume) &&
           GetVolumeInformationA(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & kSupportsPosixUnlinkRename) != 0;
}

// Whether a deleted file's name stays on the volume of `path` while another
// handle (sharing everything) holds the file open.
inline bool DeletedNamesStayWhileHeld(const char* path = "C:\\") {
    if (WineMajorVersion() != 0 || WindowsBuild() < kFirstBuildDeletingPosix) return true;
    char volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameA(path, volume, sizeof volume) || GetDriveTypeA(volume) != DRIVE_FIXED) return true;
    return !VolumeReportsPosixUnlink(path);
}

// Whether this process runs elevated (its token's TokenElevation); false
// where that cannot be read.
inline bool RunsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != FALSE;
    CloseHandle(token);
    return read && elevation.TokenIsElevated != 0;
}

inline bool RemovesLinksAsThemselves() { return WineMajorVersion() == 0; }

inline bool BoxesShowTheirTopmostBit() { return WineMajorVersion() == 0; }

}  // namespace testsupport
