// The deletion mark set through an open handle: the extended one and the
// plain one, shared by the check (which sets and takes it back) and the
// finishing pass (which deletes through it).
#pragma once

#include <windows.h>

// The extended deletion mark (Windows 10 1809 and later), spelled here
// because the headers of older targets do not declare it.
constexpr FILE_INFO_BY_HANDLE_CLASS kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionKeep = 0x0;
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
struct DispositionEx {
    DWORD flags;
};

inline bool SetDispositionEx(HANDLE file, DWORD flags) {
    DispositionEx disposition = {flags};
    return SetFileInformationByHandle(file, kDispositionInfoEx, &disposition, sizeof disposition) != FALSE;
}

inline bool SetDisposition(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(remove ? TRUE : FALSE)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// The errors of a system that does not know the extended mark (Wine among
// them), or one of its flags.
inline bool ExtendedMarkUnknown(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}
