// A path in the system's device form ("\Device\HarddiskVolume7\...") as the
// drive that stands for that device spells it. Portable.
#pragma once

#include "text/ansi_text.h"

// The number of drive letters, A to Z.
constexpr int kDriveLetters = 26;

// `devicePath` with its device replaced by the drive whose device name it
// is: `driveDevices` holds, for each letter from A on, the target of that
// drive's DOS device name (empty for none). "\Device\RamDisk0\apps" gives
// "R:\apps" when R: names "\Device\RamDisk0". The device must end at an
// element; compared without case. Empty when no drive names it (a volume
// with no letter) or for a path that is no device path.
AnsiText DrivePathOfDevicePath(const AnsiText& devicePath, const TextList& driveDevices);
