#include "files.h"

#include <windows.h>
#include <shlwapi.h>

#include <climits>
#include <cstring>

#include "files/device_path.h"
#include "files/path_absence.h"
#include "text/whole_text.h"

static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND && kErrorPathNotFound == ERROR_PATH_NOT_FOUND &&
                  kErrorInvalidDrive == ERROR_INVALID_DRIVE && kErrorNotReady == ERROR_NOT_READY &&
                  kErrorBadNetPath == ERROR_BAD_NETPATH && kErrorBadNetName == ERROR_BAD_NET_NAME &&
                  kErrorInvalidName == ERROR_INVALID_NAME && kErrorBadPathName == ERROR_BAD_PATHNAME &&
                  kErrorDirectory == ERROR_DIRECTORY && kErrorNoMediaInDrive == ERROR_NO_MEDIA_IN_DRIVE &&
                  kErrorNetUnreachable == ERROR_NETWORK_UNREACHABLE,
              "the error codes are the system's");

namespace {

// A file opened for writing is shared with no other opener.
constexpr DWORD kNoSharing = 0;

constexpr DWORD kRefusedOverwrite =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// Windows refuses to copy over these; the rule is kept here too.
constexpr DWORD kRefusedCopyTarget = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes a file handle when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (valid()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Handed over to an owner of its own.
    void Forget() { handle_ = INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

bool HasAnyAttribute(const AnsiText& path, DWORD mask) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & mask) != 0;
}

// The limit GetTempDirectory reads the temporary folder with, in bytes.
constexpr DWORD kShortTempPathLimit = 255;

AnsiText ReadTempPath(DWORD limit) {
    char buffer[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(limit, buffer);
    if (n == 0 || n >= limit) return AnsiText();
    return AnsiText(buffer, n);
}

}  // namespace

namespace {

// Opened for reading, shared with other readers only.
HANDLE OpenForSharedReading(const AnsiText& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The whole contents from the file's start; empty as ReadFileBytes says.
ByteBuffer ReadWholeFile(HANDLE file) {
    ByteBuffer bytes;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > INT_MAX) return bytes;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        bytes.clear();
        return bytes;
    }
    bytes.resize(read);
    return bytes;
}

}  // namespace

ByteBuffer ReadFileBytes(const AnsiText& path) {
    if (path.empty()) return ByteBuffer();
    FileHandle file(OpenForSharedReading(path));
    if (!file.valid()) return ByteBuffer();
    return ReadWholeFile(file.get());
}

bool WriteFileBytes(const AnsiText& path, const ByteBuffer& bytes) {
    if (path.empty()) return false;
    if (HasAnyAttribute(path, kRefusedOverwrite)) return false;
    FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, kNoSharing, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    DWORD written = 0;
    if (!bytes.empty() &&
        (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
         written != bytes.size())) {
        return false;
    }
    return true;
}

void HeldFile::Release() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

bool HoldUnchangedFile(const AnsiText& path, const ByteBuffer& bytes, HeldFile* file) {
    file->Release();
    if (path.empty()) return false;
    FileHandle opened(OpenForSharedReading(path));
    if (!opened.valid() || ReadWholeFile(opened.get()) != bytes) return false;
    file->handle_ = opened.get();
    opened.Forget();
    return true;
}

bool WriteHeldFile(const AnsiText& path, const ByteBuffer& bytes, HeldFile* file) {
    file->Release();
    return WriteFileBytes(path, bytes) && HoldUnchangedFile(path, bytes, file);
}

bool FileExists(const AnsiText& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

bool PathIsGone(const AnsiText& path) {
    if (path.empty()) return true;
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    if (AbsenceFromError(GetLastError()) != PathAbsence::kNothingThere) return false;
    // "Not found" is believed only where the drive or share itself answers:
    // a disconnected share can say "path not found" of everything on it.
    const AnsiText full = ReadWholeText([&](char* buffer, unsigned long capacity) {
        return GetFullPathNameA(path.c_str(), capacity, buffer, nullptr);
    });
    const AnsiText root = PathRoot(full);
    return !root.empty() && GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES;
}

AnsiText GetFinalPath(const AnsiText& path) {
    constexpr DWORD kNoDataAccess = 0;  // only the name is read, granted on any folder
    // Without FILE_FLAG_OPEN_REPARSE_POINT: links are followed to their target.
    FileHandle file(CreateFileA(path.c_str(), kNoDataAccess, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return AnsiText();
    AnsiText final = ReadWholeText([&](char* buffer, unsigned long capacity) {
        return GetFinalPathNameByHandleA(file.get(), buffer, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    if (!final.empty()) return final;
    const AnsiText device = ReadWholeText([&](char* buffer, unsigned long capacity) {
        return GetFinalPathNameByHandleA(file.get(), buffer, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
    });
    const AnsiText drivePath = DrivePathOfDevicePath(device, ReadDriveDevices());
    return drivePath.empty() ? AnsiText() : "\\\\?\\" + drivePath;
}

TextList ReadDriveDevices() {
    TextList devices(kDriveLetters);
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < kDriveLetters; ++letter) {
        if ((drives & (1u << letter)) == 0) continue;
        const char drive[] = {static_cast<char>('A' + letter), ':', '\0'};
        devices[letter] = ReadWholeText([&](char* buffer, unsigned long capacity) -> unsigned long {
            const DWORD written = QueryDosDeviceA(drive, buffer, capacity);
            // The device's name, then a second terminator; too short a
            // buffer is refused as such.
            if (written > 0) return static_cast<unsigned long>(strlen(buffer));
            return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? capacity : 0;
        });
    }
    return devices;
}

bool CopyFileOver(const AnsiText& source, const AnsiText& target) {
    if (HasAnyAttribute(target, kRefusedCopyTarget)) return false;
    return CopyFileA(source.c_str(), target.c_str(), FALSE) != FALSE;
}

bool CanCopyOver(const AnsiText& target) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return AbsenceFromError(GetLastError()) == PathAbsence::kNothingThere;
    if (attributes & (kRefusedCopyTarget | FILE_ATTRIBUTE_DIRECTORY)) return false;
    FileHandle file(CreateFileA(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

bool SetAttributes(const AnsiText& path, unsigned attributes) {
    DWORD masked = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    return SetFileAttributesA(path.c_str(), masked ? masked : FILE_ATTRIBUTE_NORMAL) != FALSE;
}

void DeletePlainFile(const AnsiText& path) {
    if (DeleteFileA(path.c_str()) || GetLastError() != ERROR_ACCESS_DENIED) return;
    // A read-only file goes too, as in a folder removal; a link's read-only
    // bit is not cleared, since the system would clear its target's.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        return;
    }
    if (!SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return;
    // A file that still cannot go is left as it was.
    if (!DeleteFileA(path.c_str())) SetFileAttributesA(path.c_str(), attributes);
}

bool IsDirectory(const AnsiText& path) {
    return PathIsDirectoryA(path.c_str()) == FILE_ATTRIBUTE_DIRECTORY;
}

AnsiText GetTempDirectory() { return ReadTempPath(kShortTempPathLimit); }

AnsiText GetTempDirectoryForCopy() {
    AnsiText path = ReadTempPath(MAX_PATH);
    if (!path.empty() && !EndsWithBackslash(path)) path += '\\';
    return path;
}

AnsiText GetLongPath(const AnsiText& path) {
    if (path.empty()) return AnsiText();
    return ReadWholeText([&](char* buffer, unsigned long capacity) {
        return GetLongPathNameA(path.c_str(), buffer, capacity);
    });
}

AnsiText GetLongFullPath(const AnsiText& path) {
    AnsiText full = ReadWholeText([&](char* buffer, unsigned long capacity) {
        return GetFullPathNameA(path.c_str(), capacity, buffer, nullptr);
    });
    if (full.empty()) return full;
    AnsiText longer = GetLongPath(full);
    return longer.empty() ? full : longer;
}
