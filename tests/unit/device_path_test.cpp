#include "files/device_path.h"

#include <gtest/gtest.h>

namespace {

// A volume that the mount manager does not know gives its final path in the
// device form only: the drive whose device name it starts with spells it.
TEST(DrivePathOfDevicePath, TheDriveThatNamesTheDevice) {
    TextList devices(kDriveLetters);
    devices['C' - 'A'] = "\\Device\\HarddiskVolume3";
    devices['R' - 'A'] = "\\Device\\RamDisk0";
    devices['S' - 'A'] = "\\??\\C:\\Apps";  // a subst drive
    devices['V' - 'A'] = "\\Device\\HarddiskVolume30";
    const struct {
        const char* device;
        const char* drive;
    } cases[] = {
        {"\\Device\\RamDisk0\\apps\\MyApp", "R:\\apps\\MyApp"},
        {"\\device\\ramdisk0\\apps", "R:\\apps"},
        {"\\Device\\RamDisk0", "R:\\"},
        {"\\Device\\HarddiskVolume3\\\xCA\xBE\xC0\xFD", "C:\\\xCA\xBE\xC0\xFD"},  // 示例
        {"\\Device\\HarddiskVolume30\\x", "V:\\x"},
        {"\\Device\\RamDisk01\\apps", ""},
        {"\\Device\\HarddiskVolume7\\apps", ""},
        {"\\??\\C:\\Apps\\MyApp", ""},
        {"R:\\apps", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DrivePathOfDevicePath(c.device, devices), c.drive) << c.device;
    }
    EXPECT_EQ(DrivePathOfDevicePath("\\Device\\RamDisk0\\apps", TextList()), "");
}

}  // namespace
