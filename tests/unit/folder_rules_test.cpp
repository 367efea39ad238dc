#include "folder_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsFullPath, DriveAndSharePathsOnly) {
    const struct {
        std::string path;
        bool full;
    } cases[] = {
        {"C:\\", true},
        {"c:\\Program Files", true},
        {"Z:/data", true},
        {"\\\\srv\\share", true},
        {"\\\\srv\\share\\app", true},
        {"//srv/share/app", true},
        {"", false},
        {"C:", false},
        {"C:app", false},
        {"1:\\", false},
        {"\xA3\xC3:\\", false},  // a full-width letter is no drive letter
        {"\\app", false},
        {"app\\x", false},
        {"\\\\srv", false},
        {"\\\\srv\\", false},
        {"\\\\\\srv\\share", false},
        {"\\\\srv\\\\share", false},
        {"\\\\\x81\x5Cshare", false},  // 0x5C inside a character parts no server from its share
        // The device namespace is not a share.
        {"\\\\?\\C:\\Temp", false},
        {"\\\\.\\C:\\Temp", false},
        {"\\\\?\\unix\\tmp\\x", false},
        {"\\\\?\\UNC\\srv\\share", false},
        {"\\\\.\\pipe\\x", false},
        {"//?/C:/Temp", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFullPath(c.path), c.full) << c.path;
    }
}

TEST(ComparablePath, ReducesToOneSpellingPerFolder) {
    const struct {
        std::string path;
        std::string comparable;
    } cases[] = {
        {"C:\\Program Files\\", "c:\\program files"},
        {"C:/Program Files//App/", "c:\\program files\\app"},
        {"C:\\\\", "c:"},
        {"C:\\WINDOWS. .\\System32...", "c:\\windows\\system32"},
        {"\\\\SRV\\Share\\", "\\\\srv\\share"},
        {"//srv//share", "\\\\srv\\share"},
        // Second bytes are neither separators nor letters.
        {"C:\\\x81\x5C", "c:\\\x81\x5C"},
        {"C:\\\x81\x5C\\", "c:\\\x81\x5C"},
        {"C:\\\x81\x41\x81\x5A", "c:\\\x81\x41\x81\x5A"},
        {"C:\\\x81\x2E", "c:\\\x81\x2E"},
        // Full-width, Greek and Cyrillic capitals fold as whole characters:
        // ＡＰＰ, ΑΩ, Иван, Ⅹ.
        {"C:\\\xA3\xC1\xA3\xD0\xA3\xD0", "c:\\\xA3\xE1\xA3\xF0\xA3\xF0"},
        {"C:\\\xA6\xA1\xA6\xB8", "c:\\\xA6\xC1\xA6\xD8"},
        {"C:\\\xA7\xAA\xA7\xD3\xA7\xD1\xA7\xDF", "c:\\\xA7\xDA\xA7\xD3\xA7\xD1\xA7\xDF"},
        {"C:\\\xA2\xFA", "c:\\\xA2\xAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComparablePath(c.path), c.comparable) << c.path;
    }
}

TEST(CheckFolderForRemoval, RefusesEverythingButOrdinaryFolders) {
    const TextList protectedFolders = {
        "C:\\Windows",
        "C:\\Program Files\\",
        "",
        "C:\\Users\\Bob",
        "c:\\users\\\xA7\xAA\xA7\xD3\xA7\xD1\xA7\xDF",  // Иван
        "\\\\srv\\share\\Apps",
        "D:\\\x81\x5C\\Data",  // 乗\Data
    };
    const struct {
        std::string path;
        FolderVerdict verdict;
    } cases[] = {
        {"C:\\Temp\\App", FolderVerdict::kRemovable},
        {"C:/Temp/App/", FolderVerdict::kRemovable},
        {"\\\\srv\\share\\Other", FolderVerdict::kRemovable},
        {"C:\\\xB2\xE2\xCA\xD4\\\xB3\xCC\xD0\xF2", FolderVerdict::kRemovable},  // 测试\程序
        {"C:\\100%\\R&D", FolderVerdict::kRemovable},

        {"", FolderVerdict::kNotFullPath},
        {"Temp\\App", FolderVerdict::kNotFullPath},
        {"C:Temp", FolderVerdict::kNotFullPath},
        {"\\Temp", FolderVerdict::kNotFullPath},
        {"\\\\?\\C:\\Temp\\App", FolderVerdict::kNotFullPath},
        {"\\\\.\\C:\\Temp\\App", FolderVerdict::kNotFullPath},
        {"C:\\Temp\\..\\Windows", FolderVerdict::kNotFullPath},
        {"C:/Temp/../Windows", FolderVerdict::kNotFullPath},
        {"C:\\Temp\\..", FolderVerdict::kNotFullPath},
        {"C:\\Temp\\.\\App", FolderVerdict::kNotFullPath},
        {"C:\\Temp\\...\\", FolderVerdict::kNotFullPath},
        {"C:\\Temp\\. \\App", FolderVerdict::kNotFullPath},
        {"\\\\srv\\..\\x", FolderVerdict::kNotFullPath},

        {"C:\\a\"b", FolderVerdict::kUnsafeText},
        {"C:\\a\r\nb", FolderVerdict::kUnsafeText},
        {"C:\\a|b", FolderVerdict::kUnsafeText},
        {"C:\\Temp\\*", FolderVerdict::kUnsafeText},
        {"C:\\Temp\\\x81", FolderVerdict::kUnsafeText},

        {"C:", FolderVerdict::kRoot},
        {"c:\\", FolderVerdict::kRoot},
        {"C:/", FolderVerdict::kRoot},
        {"C:\\\\", FolderVerdict::kRoot},
        {"\\\\srv\\share", FolderVerdict::kRoot},
        {"\\\\srv\\share\\", FolderVerdict::kRoot},
        {"//other/share/", FolderVerdict::kRoot},

        // Equal to a protected folder, in any spelling of it.
        {"C:\\Windows", FolderVerdict::kProtected},
        {"c:\\WINDOWS\\", FolderVerdict::kProtected},
        {"C:\\Windows.", FolderVerdict::kProtected},
        {"C:\\Windows .", FolderVerdict::kProtected},
        {"C:/Windows", FolderVerdict::kProtected},
        {"C:\\\\Windows", FolderVerdict::kProtected},
        {"C:\\Program Files", FolderVerdict::kProtected},
        {"\\\\SRV\\SHARE\\apps\\", FolderVerdict::kProtected},
        {"C:\\Users\\\xA7\xDA\xA7\xD3\xA7\xD1\xA7\xDF", FolderVerdict::kProtected},  // иван
        {"D:\\\x81\x5C\\DATA", FolderVerdict::kProtected},
        // Holding one.
        {"C:\\Users", FolderVerdict::kProtected},
        {"C:\\USERS\\", FolderVerdict::kProtected},
        {"D:\\\x81\x5C", FolderVerdict::kProtected},
        // Inside one, or only sharing the first bytes of its name.
        {"C:\\Windows\\Temp\\App", FolderVerdict::kRemovable},
        {"C:\\Users\\Bob\\AppData\\Local\\App", FolderVerdict::kRemovable},
        {"C:\\Prog", FolderVerdict::kRemovable},
        {"C:\\Program Files (x86)", FolderVerdict::kRemovable},
        {"C:\\Users\\Bo", FolderVerdict::kRemovable},
        {"C:\\Users\\Bobby", FolderVerdict::kRemovable},
        {"\\\\srv\\share\\App", FolderVerdict::kRemovable},
        {"D:\\\x81\x5C" "Data", FolderVerdict::kRemovable},  // one element 乗Data, no separator
        {"D:\\\x81\x7C", FolderVerdict::kRemovable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolderForRemoval(c.path, protectedFolders), c.verdict) << c.path;
    }
}

TEST(CheckFolderForRemoval, WithoutProtectedFoldersOnlyTheOtherRulesApply) {
    EXPECT_EQ(CheckFolderForRemoval("C:\\Windows", {}), FolderVerdict::kRemovable);
    EXPECT_EQ(CheckFolderForRemoval("C:\\Windows", {"", ""}), FolderVerdict::kRemovable);
    EXPECT_EQ(CheckFolderForRemoval("C:\\", {}), FolderVerdict::kRoot);
}

}  // namespace
