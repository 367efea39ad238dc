#include "files/path_absence.h"

namespace {

bool IsSeparator(char byte) { return byte == '\\' || byte == '/'; }

bool IsAsciiLetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

// The position after the element that starts at `pos`, stepping over
// double-byte characters whole: their second byte is no separator.
size_t ElementEnd(const AnsiText& path, size_t pos) {
    while (pos < path.size() && !IsSeparator(path[pos])) {
        pos += IsLeadByte(static_cast<unsigned char>(path[pos])) && pos + 1 < path.size() ? 2 : 1;
    }
    return pos;
}

}  // namespace

PathAbsence AbsenceFromError(unsigned long error) {
    switch (error) {
        case kErrorFileNotFound:
        case kErrorPathNotFound:
        case kErrorDirectory:
        case kErrorInvalidName:
        case kErrorBadPathName:
            return PathAbsence::kNothingThere;
        case kErrorInvalidDrive:
        case kErrorNotReady:
        case kErrorNoMediaInDrive:
        case kErrorBadNetPath:
        case kErrorBadNetName:
        case kErrorNetUnreachable:
            return PathAbsence::kUnreachable;
        default:
            return PathAbsence::kUnknown;
    }
}

AnsiText PathRoot(const AnsiText& fullPath) {
    if (fullPath.size() >= 3 && IsAsciiLetter(fullPath[0]) && fullPath[1] == ':' && IsSeparator(fullPath[2])) {
        return fullPath.substr(0, 2) + "\\";
    }
    if (fullPath.size() < 3 || !IsSeparator(fullPath[0]) || !IsSeparator(fullPath[1])) return AnsiText();
    const size_t serverEnd = ElementEnd(fullPath, 2);
    if (serverEnd == 2 || serverEnd >= fullPath.size()) return AnsiText();
    const size_t shareEnd = ElementEnd(fullPath, serverEnd + 1);
    if (shareEnd == serverEnd + 1) return AnsiText();
    const AnsiText server = fullPath.substr(2, serverEnd - 2);
    // "\\?\" and "\\.\" open the device namespace, not a share.
    if (server == "?" || server == ".") return AnsiText();
    return "\\\\" + server + "\\" + fullPath.substr(serverEnd + 1, shareEnd - serverEnd - 1) + "\\";
}
