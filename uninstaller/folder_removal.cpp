#include "folder_removal.h"

#include <windows.h>
#include <shlobj.h>

#include "files/files.h"
#include "folder_rules.h"
#include "process/process.h"
#include "removal_scripts.h"
#include "stamp.h"

namespace {

AnsiText FromBuffer(const char* buffer, DWORD length, DWORD capacity) {
    if (length == 0 || length >= capacity) return AnsiText();
    return AnsiText(buffer, length);
}

// The long form of an existing path, so that "C:\PROGRA~1" is compared as
// "C:\Program Files"; the full path where the long form is not available.
AnsiText LongFullPath(const AnsiText& path) {
    char full[MAX_PATH + 1];
    AnsiText result = FromBuffer(full, GetFullPathNameA(path.c_str(), sizeof full, full, nullptr),
                                 sizeof full);
    if (result.empty()) return path;
    char longer[MAX_PATH + 1];
    AnsiText resolved =
        FromBuffer(longer, GetLongPathNameA(result.c_str(), longer, sizeof longer), sizeof longer);
    return resolved.empty() ? result : resolved;
}

AnsiText ShellFolder(int csidl) {
    char path[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return AnsiText();
    return path;
}

AnsiText EnvironmentFolder(const char* name) {
    char value[MAX_PATH + 1];
    return FromBuffer(value, GetEnvironmentVariableA(name, value, sizeof value), sizeof value);
}

// Folders that no installation can be, nor hold.
TextList ProtectedFolders() {
    TextList folders;
    char path[MAX_PATH + 1];
    folders.push_back(FromBuffer(path, GetWindowsDirectoryA(path, sizeof path), sizeof path));
    folders.push_back(FromBuffer(path, GetSystemDirectoryA(path, sizeof path), sizeof path));
    folders.push_back(FromBuffer(path, GetSystemWow64DirectoryA(path, sizeof path), sizeof path));
    const int shellFolders[] = {CSIDL_PROGRAM_FILES,     CSIDL_PROGRAM_FILESX86,
                                CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROFILE,
                                CSIDL_DESKTOPDIRECTORY,  CSIDL_PERSONAL,
                                CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_DOCUMENTS};
    for (int csidl : shellFolders) folders.push_back(ShellFolder(csidl));
    // A 32-bit process is shown the x86 folder; the 64-bit one is named here.
    folders.push_back(EnvironmentFolder("ProgramW6432"));
    folders.push_back(GetTempDirectory());
    for (AnsiText& folder : folders) {
        if (!folder.empty()) folder = LongFullPath(folder);
    }
    return folders;
}

LocalTime CurrentLocalTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                     now.wMilliseconds};
}

}  // namespace

AnsiText MakeStamp() { return StampFromLocalTime(CurrentLocalTime()); }

bool MayRemoveFolder(const AnsiText& path) {
    TextList protectedFolders = ProtectedFolders();
    // Both as written and as the system resolves it (short names, "\.." and
    // trailing dots are read by the system, not by us).
    return CheckFolderForRemoval(path, protectedFolders) == FolderVerdict::kRemovable &&
           CheckFolderForRemoval(LongFullPath(path), protectedFolders) == FolderVerdict::kRemovable;
}

bool WillRemoveFolder(const AnsiText& path) { return IsDirectory(path) && MayRemoveFolder(path); }

void RemoveFolder(const AnsiText& path) {
    if (!WillRemoveFolder(path)) return;
    AnsiText tempFolder = GetTempDirectory();
    if (tempFolder.empty()) return;
    AnsiText scriptName = FolderScriptName(MakeStamp());
    AnsiText script;
    if (!FolderRemovalScript(path, scriptName, &script)) return;
    AnsiText scriptPath = tempFolder + scriptName;
    // Only a script this run has just written is started.
    if (!WriteFileBytes(scriptPath, TextToBytes(script))) return;
    RunProgram("\"" + scriptPath + "\"", true, kShowHidden);
}
