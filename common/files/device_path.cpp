#include "files/device_path.h"

namespace {

char Upper(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

// True when `text` starts with `prefix`, ASCII letters compared without
// case. A device's name is ASCII: no double-byte character is split.
bool StartsWithNoCase(const AnsiText& text, const AnsiText& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Upper(text[i]) != Upper(prefix[i])) return false;
    }
    return true;
}

}  // namespace

AnsiText DrivePathOfDevicePath(const AnsiText& devicePath, const TextList& driveDevices) {
    if (devicePath.empty() || devicePath[0] != '\\') return AnsiText();
    for (size_t letter = 0; letter < driveDevices.size() && letter < static_cast<size_t>(kDriveLetters); ++letter) {
        AnsiText device = driveDevices[letter];
        while (!device.empty() && device.back() == '\\') device.pop_back();
        // A subst drive's "\??\C:\folder" is no device of a volume.
        if (device.empty() || device.compare(0, 4, "\\??\\") == 0 || !StartsWithNoCase(devicePath, device)) continue;
        const AnsiText rest = devicePath.substr(device.size());
        if (!rest.empty() && rest[0] != '\\') continue;
        return AnsiText(1, static_cast<char>('A' + letter)) + ":" + (rest.empty() ? "\\" : rest);
    }
    return AnsiText();
}
