// What a failed look at a path says about what is there. Portable: the
// system's error codes are named here by their values.
#pragma once

#include "text/ansi_text.h"

enum class PathAbsence {
    kNothingThere,  // the system looked and found nothing, or no file can have that name
    kUnreachable,   // the drive or share did not answer: nothing is known of the path
    kUnknown,       // something may be there (access denied, in use, delete pending, ...)
};

// The system's error codes that mean something here.
constexpr unsigned long kErrorFileNotFound = 2;     // ERROR_FILE_NOT_FOUND
constexpr unsigned long kErrorPathNotFound = 3;     // ERROR_PATH_NOT_FOUND
constexpr unsigned long kErrorInvalidDrive = 15;    // ERROR_INVALID_DRIVE
constexpr unsigned long kErrorNotReady = 21;        // ERROR_NOT_READY
constexpr unsigned long kErrorBadNetPath = 53;      // ERROR_BAD_NETPATH
constexpr unsigned long kErrorBadNetName = 67;      // ERROR_BAD_NET_NAME
constexpr unsigned long kErrorInvalidName = 123;    // ERROR_INVALID_NAME
constexpr unsigned long kErrorBadPathName = 161;    // ERROR_BAD_PATHNAME
constexpr unsigned long kErrorDirectory = 267;      // ERROR_DIRECTORY
constexpr unsigned long kErrorNoMediaInDrive = 1112;  // ERROR_NO_MEDIA_IN_DRIVE
constexpr unsigned long kErrorNetUnreachable = 1231;  // ERROR_NETWORK_UNREACHABLE

// What the error of a failed attribute read of a path means: only "not
// found", "path not found", a file standing where a folder must be, or a
// name no file can have say that nothing is there; a missing drive or
// medium and an unreachable server or share say nothing of the path; every
// other error leaves open that something is there.
PathAbsence AbsenceFromError(unsigned long error);

// The root that must answer before "nothing there" is believed: "X:\" for
// "X:\..." (either slash), "\\server\share\" for a share path; empty for
// anything else.
AnsiText PathRoot(const AnsiText& fullPath);
