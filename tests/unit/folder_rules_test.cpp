#include "folder_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "full_path_rows.h"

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

        // The system's calls drop a space or a dot at an element's end, the
        // script's quoted "...\" keeps it: the two would be different folders.
        {"C:\\X\\App ", FolderVerdict::kSpaceOrDotAtEnd},
        {"C:\\X\\App \\", FolderVerdict::kSpaceOrDotAtEnd},
        {"C:\\X\\App.", FolderVerdict::kSpaceOrDotAtEnd},
        {"C:\\X.\\App", FolderVerdict::kSpaceOrDotAtEnd},
        {"C:\\X \\App", FolderVerdict::kSpaceOrDotAtEnd},
        {"C:\\Windows.", FolderVerdict::kSpaceOrDotAtEnd},
        {"C:\\Windows .", FolderVerdict::kSpaceOrDotAtEnd},
        {"\\\\srv.\\share\\App", FolderVerdict::kSpaceOrDotAtEnd},
        {"C:\\X\\ App", FolderVerdict::kRemovable},
        {"C:\\X\\.App", FolderVerdict::kRemovable},
        {"C:\\X\\node.js\\a b", FolderVerdict::kRemovable},
        {"C:\\X\\\xB3\xCC\xD0\xF2", FolderVerdict::kRemovable},  // 程序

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
        EXPECT_EQ(CheckFolderForRemoval(c.path, RemovalGuard{protectedFolders, {}, {}, {}, {}}), c.verdict) << c.path;
    }
}

// Under an administrator's elevation the signed-in user is someone else:
// every profile, and the Windows folder with all it holds, are guarded by
// where they lie, not by whose they are.
TEST(CheckFolderForRemoval, GuardsTheWindowsTreeAndEveryProfile) {
    RemovalGuard guard;
    guard.protectedTrees = {"C:\\Windows"};
    guard.profileFolders = {"C:\\Users", "D:\\\xD3\xC3\xBB\xA7"};  // D:\用户
    const struct {
        std::string path;
        FolderVerdict verdict;
    } cases[] = {
        {"C:\\Windows", FolderVerdict::kProtected},
        {"C:\\Windows\\Installer", FolderVerdict::kProtected},
        {"c:/windows/temp/app", FolderVerdict::kProtected},
        {"C:\\WindowsApps", FolderVerdict::kRemovable},

        {"C:\\Users", FolderVerdict::kProtected},
        {"C:\\Users\\other", FolderVerdict::kProtected},
        {"C:\\Users\\Public", FolderVerdict::kProtected},
        {"C:\\Users\\Default\\", FolderVerdict::kProtected},
        {"C:\\Users\\other\\Desktop", FolderVerdict::kProtected},
        {"C:\\Users\\other\\DOCUMENTS", FolderVerdict::kProtected},
        {"C:\\Users\\other\\Downloads", FolderVerdict::kProtected},
        {"C:\\Users\\other\\Pictures", FolderVerdict::kProtected},
        {"C:\\Users\\other\\Music", FolderVerdict::kProtected},
        {"C:\\Users\\other\\Videos", FolderVerdict::kProtected},
        {"C:\\Users\\other\\Favorites", FolderVerdict::kProtected},
        {"C:\\Users\\other\\OneDrive", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Local", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\LocalLow", FolderVerdict::kProtected},
        {"C:\\Users\\other\\appdata\\roaming\\", FolderVerdict::kProtected},
        {"D:\\\xD3\xC3\xBB\xA7\\\xD5\xC5\xC8\xFD\\Desktop", FolderVerdict::kProtected},  // 张三
        {"D:\\", FolderVerdict::kRoot},
        {"D:\\\xD3\xC3\xBB\xA7", FolderVerdict::kProtected},
        // A per-user installation still uninstalls under elevation.
        {"C:\\Users\\other\\AppData\\Local\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\AppData\\Roaming\\MyApp\\data", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\AppData\\Local\\Programs\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\Documents\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\AppData\\Temp", FolderVerdict::kRemovable},
        {"C:\\Users2\\other", FolderVerdict::kRemovable},
        {"E:\\Users\\other", FolderVerdict::kRemovable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolderForRemoval(c.path, guard), c.verdict) << c.path;
    }
}

// The guard as the system's list of known folders makes it, for an
// administrator whose Contacts were moved to D:\Moved: each folder with a
// path protects itself and what holds it, never what it holds; one in a
// profile protects its place in every profile beside it. A third party's
// known folder inside its own program folder keeps that folder too.
TEST(CheckFolderForRemoval, ProtectsEveryKnownFolderAndItsPlaceInEveryProfile) {
    RemovalGuard guard;
    guard.profileFolders = {"C:\\Users"};
    guard.protectedFolders = {
        "C:\\Program Files",
        "C:\\ProgramData",
        "C:\\Users\\admin",
        "C:\\Users\\admin\\AppData\\Local\\Programs",
        "C:\\Users\\admin\\Saved Games",
        "D:\\Moved\\Contacts",
        "C:\\Users\\admin\\Contacts",  // its default place
        "C:\\Users\\admin\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
        "C:\\Users\\admin\\AppData\\Local\\Temp",
        "C:\\Program Files\\Vendor\\Suite\\Library",
    };
    const struct {
        std::string path;
        FolderVerdict verdict;
    } cases[] = {
        {"C:\\Users\\admin\\AppData\\Local\\Programs", FolderVerdict::kProtected},
        {"C:\\Users\\admin\\AppData\\Local\\Programs\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\AppData\\Local\\Programs", FolderVerdict::kProtected},
        {"c:/users/OTHER/appdata/local/programs/", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Local\\Programs\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\Saved Games", FolderVerdict::kProtected},
        {"C:\\Users\\other\\Saved Games\\MyGame", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\Contacts", FolderVerdict::kProtected},
        {"D:\\Moved\\Contacts", FolderVerdict::kProtected},
        {"D:\\Moved", FolderVerdict::kProtected},
        {"D:\\Moved\\Contacts\\MyApp", FolderVerdict::kRemovable},
        {"D:\\Moved2", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\AppData\\Roaming\\Microsoft", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\MyApp",
         FolderVerdict::kRemovable},
        {"C:\\Users\\other\\AppData\\Roaming\\Microsoft\\Edge", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\AppData\\Local\\Temp", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Local\\Temp\\MyApp", FolderVerdict::kRemovable},
        // Reported for no one: the standard places hold everywhere.
        {"C:\\Users\\other\\Links", FolderVerdict::kProtected},
        {"C:\\Users\\other\\Links\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\Documents", FolderVerdict::kProtected},
        // Places count inside a folder of profiles only.
        {"C:\\Saved Games", FolderVerdict::kRemovable},
        {"E:\\Users\\other\\Saved Games", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\Games\\Saved Games", FolderVerdict::kRemovable},
        {"C:\\Program Files\\Vendor\\Suite", FolderVerdict::kProtected},
        {"C:\\Program Files\\Vendor\\Suite\\Library", FolderVerdict::kProtected},
        {"C:\\Program Files\\Vendor\\Other", FolderVerdict::kRemovable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolderForRemoval(c.path, guard), c.verdict) << c.path;
    }

    // Where no known folder was reported the standard places stand: the
    // user's own folder of programs, and the per-user folders at their
    // default places, the shared one of programs among them, which Wine
    // reports no path for.
    RemovalGuard floor;
    floor.profileFolders = {"C:\\Users"};
    const struct {
        std::string path;
        FolderVerdict verdict;
    } floorCases[] = {
        {"C:\\Users\\other\\AppData\\Local\\Programs", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Local\\Programs\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\AppData\\Local\\Programs\\Common", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Local\\Programs\\Common\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\other\\Saved Games", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Local\\Microsoft", FolderVerdict::kProtected},
        {"C:\\Users\\other\\AppData\\Roaming\\Microsoft\\Windows\\SendTo", FolderVerdict::kProtected},
        {"C:\\Users\\other\\Pictures\\Screenshots\\MyApp", FolderVerdict::kRemovable},
    };
    for (const auto& c : floorCases) {
        EXPECT_EQ(CheckFolderForRemoval(c.path, floor), c.verdict) << c.path;
    }

    // A list that could not be read protects nothing known: no folder goes,
    // and what the text alone refuses keeps its own verdict.
    RemovalGuard unread = floor;
    unread.complete = false;
    EXPECT_EQ(CheckFolderForRemoval("D:\\Apps\\MyApp", unread), FolderVerdict::kUnresolved);
    EXPECT_EQ(CheckFolderForRemoval("C:\\", unread), FolderVerdict::kRoot);
    EXPECT_EQ(CheckFolderForRemoval("Apps\\MyApp", unread), FolderVerdict::kNotFullPath);
}

// A known folder whose path the code page cannot spell is in the guard with
// '?' for each such character ("C:\\Data\\持有\\한 게임" as
// "C:\\Data\\持有\\? ??"), so is a profile named that way. No line that
// holds a '?' is accepted, so such a folder is reached only through the
// folders that hold it, spelled whole: those are refused, and '?' matches
// no other character.
TEST(CheckFolderForRemoval, FoldersOutsideTheCodePageProtectThroughWhatHoldsThem) {
    RemovalGuard guard;
    guard.profileFolders = {"C:\\Users"};
    guard.protectedFolders = {
        "C:\\Data\\\xB3\xD6\xD3\xD0\\? ??",                      // 持有
        "C:\\Users\\??\\AppData\\Roaming\\Vendor\\Data",  // a folder an application registers
    };
    const struct {
        std::string path;
        FolderVerdict verdict;
    } cases[] = {
        {"C:\\Data\\\xB3\xD6\xD3\xD0", FolderVerdict::kProtected},
        {"C:\\Data", FolderVerdict::kProtected},
        {"C:\\Data\\\xB3\xD6\xD3\xD0\\? ??", FolderVerdict::kUnsafeText},
        {"C:\\Data\\\xB3\xD6\xD3\xD0\\a bc", FolderVerdict::kRemovable},
        {"C:\\Data\\\xB3\xD6\xD3\xD0\\Other", FolderVerdict::kRemovable},
        {"C:\\Users\\bob\\AppData\\Roaming\\Vendor", FolderVerdict::kProtected},
        {"C:\\Users\\bob\\AppData\\Roaming\\Vendor\\Data", FolderVerdict::kProtected},
        {"C:\\Users\\bob\\AppData\\Roaming\\Vendor\\Data\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\bob\\AppData\\Roaming\\Other", FolderVerdict::kRemovable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolderForRemoval(c.path, guard), c.verdict) << c.path;
    }
}

// With AppData\\Roaming redirected to a share, the per-user folders under it
// lie on the share, and their default places are asked for in the profile,
// not beside the moved parent: those protect the same places in every other
// profile. Defaults that followed the parent to the share protect nothing
// there.
TEST(CheckFolderForRemoval, DefaultPlacesInTheProfileProtectWhereAppDataIsRedirected) {
    const std::string share = "\\\\fileserver\\redirected$\\alice\\AppData\\Roaming";
    const std::string profile = "C:\\Users\\alice\\AppData\\Roaming";
    const char* const places[] = {"\\Microsoft\\Windows\\Start Menu", "\\Vendor\\Data"};
    RemovalGuard inProfile;
    inProfile.profileFolders = {"C:\\Users"};
    RemovalGuard besideTheParent = inProfile;
    for (const char* place : places) {
        inProfile.protectedFolders.push_back(share + place);
        inProfile.protectedFolders.push_back(profile + place);
        besideTheParent.protectedFolders.push_back(share + place);
    }
    const struct {
        std::string path;
        FolderVerdict inProfile;
        FolderVerdict besideTheParent;
    } cases[] = {
        {"C:\\Users\\bob\\AppData\\Roaming\\Microsoft", FolderVerdict::kProtected, FolderVerdict::kProtected},
        {"C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu", FolderVerdict::kProtected,
         FolderVerdict::kProtected},
        {"C:\\Users\\bob\\AppData\\Roaming\\Vendor", FolderVerdict::kProtected, FolderVerdict::kRemovable},
        {"C:\\Users\\bob\\AppData\\Roaming\\Vendor\\Data\\MyApp", FolderVerdict::kRemovable,
         FolderVerdict::kRemovable},
        {share + "\\Vendor", FolderVerdict::kProtected, FolderVerdict::kProtected},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolderForRemoval(c.path, inProfile), c.inProfile) << c.path;
        EXPECT_EQ(CheckFolderForRemoval(c.path, besideTheParent), c.besideTheParent) << c.path;
    }
}

// A profile directly under a drive or share root has no folder of profiles:
// taking the root as one would make every folder there a profile. The
// profile is still a known folder and protects itself.
TEST(CanHoldProfiles, NeverARoot) {
    const struct {
        const char* folder;
        bool holds;
    } cases[] = {
        {"C:\\Users", true},
        {"D:\\\xD3\xC3\xBB\xA7", true},  // 用户
        {"\\\\server\\share\\profiles", true},
        {"D:", false},
        {"D:\\", false},
        {"\\\\server\\share", false},
        {"\\\\server\\share\\", false},
        {"", false},
        {"profiles", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanHoldProfiles(c.folder), c.holds) << c.folder;
    }

    // As the guard is read for a profile at D:\\alice.
    RemovalGuard guard;
    guard.protectedFolders = {"D:\\alice", "D:\\alice\\Documents"};
    guard.profileFolders = {"C:\\Users"};
    EXPECT_EQ(CheckFolderForRemoval("D:\\\xCA\xBE\xC0\xFD \xD3\xA6\xD3\xC3", guard),  // 示例 应用
              FolderVerdict::kRemovable);
    EXPECT_EQ(CheckFolderForRemoval("D:\\alice", guard), FolderVerdict::kProtected);
    EXPECT_EQ(CheckFolderForRemoval("D:\\alice\\Documents", guard), FolderVerdict::kProtected);
    EXPECT_EQ(CheckFolderForRemoval("D:\\alice\\MyApp", guard), FolderVerdict::kRemovable);
}

// Under elevation the running account is an administrator: a standard
// user's profile from the profile list (on D:\Bob, or outside any folder of
// profiles) is protected with its standard places and the OneDrive folders
// at its top, wherever it lies; what an application keeps inside it still
// goes.
TEST(CheckFolderForRemoval, ProtectsEveryListedProfileWhereverItLies) {
    RemovalGuard guard;
    guard.profileFolders = {"C:\\Users"};
    guard.profiles = {"D:\\Bob", "C:\\Apps\\carol"};
    const struct {
        std::string path;
        FolderVerdict verdict;
    } cases[] = {
        {"D:\\Bob", FolderVerdict::kProtected},
        {"d:\\bob\\", FolderVerdict::kProtected},
        {"D:\\Bob\\Documents", FolderVerdict::kProtected},
        {"D:\\Bob\\AppData\\Local", FolderVerdict::kProtected},
        {"D:\\Bob\\AppData\\Local\\Programs", FolderVerdict::kProtected},
        {"D:\\Bob\\OneDrive", FolderVerdict::kProtected},
        {"D:\\Bob\\OneDrive - Contoso", FolderVerdict::kProtected},
        {"D:\\Bob\\onedrive - \xCA\xBE\xC0\xFD\xB9\xAB\xCB\xBE", FolderVerdict::kProtected},  // 示例公司
        {"C:\\Users\\alice\\OneDrive - Contoso", FolderVerdict::kProtected},
        {"C:\\Apps\\carol", FolderVerdict::kProtected},
        {"C:\\Apps", FolderVerdict::kProtected},
        {"C:\\Apps\\carol\\OneDrive - Contoso\\", FolderVerdict::kProtected},
        // What an application keeps in the profile, and beside it.
        {"D:\\Bob\\OneDrive - Contoso\\MyApp", FolderVerdict::kRemovable},
        {"D:\\Bob\\Documents\\MyApp", FolderVerdict::kRemovable},
        {"D:\\Bob\\AppData\\Local\\MyApp", FolderVerdict::kRemovable},
        {"D:\\Bob\\MyApp", FolderVerdict::kRemovable},
        {"D:\\Bob\\OneDriveTools", FolderVerdict::kRemovable},
        {"D:\\Bob\\MyApp\\OneDrive - Contoso", FolderVerdict::kRemovable},
        {"D:\\Bobby", FolderVerdict::kRemovable},
        {"C:\\Apps\\MyApp", FolderVerdict::kRemovable},
        {"C:\\Users\\alice\\OneDrive - Contoso\\MyApp", FolderVerdict::kRemovable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolderForRemoval(c.path, guard), c.verdict) << c.path;
    }
}

TEST(IsOneDriveFolderName, PersonalAndEveryOrganisation) {
    EXPECT_TRUE(IsOneDriveFolderName("OneDrive"));
    EXPECT_TRUE(IsOneDriveFolderName("ONEDRIVE - Contoso"));
    EXPECT_TRUE(IsOneDriveFolderName("OneDrive - Contoso Ltd."));
    EXPECT_FALSE(IsOneDriveFolderName("OneDrive - "));
    EXPECT_FALSE(IsOneDriveFolderName("OneDrive-Contoso"));
    EXPECT_FALSE(IsOneDriveFolderName("My OneDrive"));
    EXPECT_FALSE(IsOneDriveFolderName(""));
}

// Another user's folders, as that user's hive keeps them, belong to that
// user's profile: %USERPROFILE% never becomes the running user's.
TEST(WithProfileFolder, EveryMentionOfTheProfileIsThatUsersProfile) {
    const struct {
        const char* value;
        const char* expanded;
    } cases[] = {
        {"%USERPROFILE%\\OneDrive\\Desktop", "D:\\Bob\\OneDrive\\Desktop"},
        {"%userprofile%\\Documents", "D:\\Bob\\Documents"},
        {"D:\\Elsewhere\\Documents", "D:\\Elsewhere\\Documents"},
        {"%USERPROFILE%", "D:\\Bob"},
        {"%USERPROFILE", "%USERPROFILE"},
        {"%APPDATA%\\Microsoft", "%APPDATA%\\Microsoft"},
        {"%USERPROFILE%%USERPROFILE%", "D:\\BobD:\\Bob"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithProfileFolder(std::string(c.value), std::string("D:\\Bob")), c.expanded) << c.value;
    }
    EXPECT_EQ(WithProfileFolder(std::wstring(L"%UserProfile%\\\xD55C"), std::wstring(L"D:\\Bob")), L"D:\\Bob\\\xD55C");
}

// Only a code page that spells every character is converted without the
// flags that keep look-alikes out (the system refuses them there).
TEST(SpellsEveryCharacter, UnicodeCodePagesOnly) {
    EXPECT_TRUE(SpellsEveryCharacter(65001));
    EXPECT_TRUE(SpellsEveryCharacter(54936));
    EXPECT_FALSE(SpellsEveryCharacter(936));
    EXPECT_FALSE(SpellsEveryCharacter(1252));
    EXPECT_FALSE(SpellsEveryCharacter(50220));  // refuses the flags too, but has no Hangul
    EXPECT_FALSE(SpellsEveryCharacter(0));
}

// A drive that the user mapped, read from the user's registry: a folder on
// it is protected as the share spells it too.
TEST(ShareFormsOf, EachMappingOfTheDrive) {
    const std::vector<DriveMapping> mappings = {
        {'H', "\\\\fs01\\home\\bob"},
        {'h', "\\\\fs02\\users\\"},
        {'S', "\\\\fs01"},
        {'T', "T:\\Local"},
        {'W', "\\\\fs01\\\xB1\xED"},  // 表, whose second byte is a backslash
    };
    EXPECT_EQ(ShareFormsOf("H:\\Documents", mappings),
              (TextList{"\\\\fs01\\home\\bob\\Documents", "\\\\fs02\\users\\Documents"}));
    EXPECT_EQ(ShareFormsOf("h:", mappings), (TextList{"\\\\fs01\\home\\bob", "\\\\fs02\\users"}));
    EXPECT_EQ(ShareFormsOf("W:\\Documents", mappings), (TextList{"\\\\fs01\\\xB1\xED\\Documents"}));
    EXPECT_EQ(ShareFormsOf("S:\\Documents", mappings), TextList());
    EXPECT_EQ(ShareFormsOf("T:\\Documents", mappings), TextList());
    EXPECT_EQ(ShareFormsOf("C:\\Documents", mappings), TextList());
    EXPECT_EQ(ShareFormsOf("\\\\fs01\\home\\bob", mappings), TextList());
}

// A local folder that links to a share is known by the share from its
// stored target alone.
TEST(ShareOfLinkTarget, SymbolicLinksToAShare) {
    EXPECT_EQ(ShareOfLinkTarget("\\??\\UNC\\fs01\\home\\bob"), "\\\\fs01\\home\\bob");
    EXPECT_EQ(ShareOfLinkTarget("\\??\\unc\\fs01\\share"), "\\\\fs01\\share");
    EXPECT_EQ(ShareOfLinkTarget("\\??\\UNC\\fs01"), "");
    EXPECT_EQ(ShareOfLinkTarget("\\??\\C:\\Data"), "");
    EXPECT_EQ(ShareOfLinkTarget("\\??\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\"), "");
    EXPECT_EQ(ShareOfLinkTarget("..\\Data"), "");
    EXPECT_EQ(ShareOfLinkTarget(""), "");
}

// Which drives the guard resolves with file-system calls: local volumes,
// never a network redirector's drive, whose server may not answer.
TEST(IsLocalDevice, LocalVolumesOnly) {
    const struct {
        const char* device;
        bool local;
    } cases[] = {
        {"\\Device\\HarddiskVolume3", true},
        {"\\Device\\CdRom0", true},
        {"\\device\\harddisk0\\dp(1)0-0+5", true},
        {"\\Device\\LanmanRedirector\\;Z:0000000000012345\\server\\share", false},
        {"\\Device\\WebDavRedirector\\;Y:0000000000012345\\server@SSL\\DavWWWRoot", false},
        {"\\Device\\Mup\\;Z:0000000000012345\\server\\share", false},
        {"\\Device\\Mup\\server\\share", false},
        {"\\Device\\VBoxMiniRdr\\;E:\\vboxsvr\\share", false},
        {"\\??\\UNC\\server\\share", false},
        {"\\Device\\", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLocalDevice(c.device), c.local) << c.device;
    }
}

// The share a mapped drive stands for, read from its device's name alone.
TEST(ShareOfDriveDevice, TheShareAfterTheLogonElement) {
    const struct {
        const char* device;
        const char* share;
    } cases[] = {
        {"\\Device\\LanmanRedirector\\;Z:0000000000012345\\server\\share", "\\\\server\\share"},
        {"\\Device\\LanmanRedirector\\;H:000000000003e7f2\\fs01\\home\\alice", "\\\\fs01\\home\\alice"},
        {"\\Device\\Mup\\;LanmanRedirector\\;Z:0000000000012345\\server\\share", "\\\\server\\share"},
        {"\\Device\\WebDavRedirector\\;Y:0000000000012345\\server@SSL\\DavWWWRoot",
         "\\\\server@SSL\\DavWWWRoot"},
        // A name whose second byte is a backslash is one element.
        {"\\Device\\LanmanRedirector\\;Z:0000000000012345\\\xB7\x5C\\\xB1\xED", "\\\\\xB7\x5C\\\xB1\xED"},
        {"\\Device\\HarddiskVolume3", ""},
        {"\\Device\\Mup\\server\\share", ""},
        {"\\Device\\LanmanRedirector\\;Z:0000000000012345\\server", ""},
        {"\\Device\\LanmanRedirector\\;Z:0000000000012345\\server\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShareOfDriveDevice(c.device), c.share) << c.device;
    }
}

TEST(CheckFolderForRemoval, WithoutProtectedFoldersOnlyTheOtherRulesApply) {
    EXPECT_EQ(CheckFolderForRemoval("C:\\Windows", RemovalGuard{}), FolderVerdict::kRemovable);
    EXPECT_EQ(CheckFolderForRemoval("C:\\Windows", RemovalGuard{{"", ""}, {""}, {""}, {""}, {""}}), FolderVerdict::kRemovable);
    EXPECT_EQ(CheckFolderForRemoval("C:\\", RemovalGuard{}), FolderVerdict::kRoot);
}

TEST(CheckFolderForRemoval, RefusesOtherNamesForAFolder) {
    const RemovalGuard guard = {{}, {"MYPC", "mypc.corp.example.com", ""}, {}, {}, {}};
    const struct {
        std::string path;
        FolderVerdict verdict;
    } cases[] = {
        // Streams: any ':' after the drive's.
        {"C:\\App:stream", FolderVerdict::kAlias},
        {"C:\\App::$DATA", FolderVerdict::kAlias},
        {"C:\\App:", FolderVerdict::kAlias},
        {"C:\\App\\C:\\x", FolderVerdict::kAlias},
        {"\\\\srv\\share\\App:s", FolderVerdict::kAlias},
        // The administrative shares, on any host, in any spelling.
        {"\\\\srv\\C$\\App", FolderVerdict::kAlias},
        {"\\\\srv\\z$\\App", FolderVerdict::kAlias},
        {"//srv/d$/App", FolderVerdict::kAlias},
        {"\\\\srv\\ADMIN$\\App", FolderVerdict::kAlias},
        {"\\\\srv\\admin$\\App", FolderVerdict::kAlias},
        {"\\\\srv\\IPC$\\App", FolderVerdict::kAlias},
        {"\\\\srv\\Ipc$\\App", FolderVerdict::kAlias},
        {"\\\\srv\\PRINT$\\App", FolderVerdict::kAlias},
        {"\\\\srv\\print$\\drivers", FolderVerdict::kAlias},
        // Other shares ending in '$' are only hidden from browsing.
        {"\\\\srv\\apps$\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\APPS$\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\CD$\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\1$\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\$\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\C$$\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\XADMIN$\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\ADMIN\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\PRINTERS$\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\\xA3\xC3$\\App", FolderVerdict::kRemovable},  // a full-width letter, no drive
        // A hidden share of this computer is still this computer.
        {"\\\\localhost\\apps$\\App", FolderVerdict::kAlias},
        // Spelled with a dot or space at the end, refused before it is compared.
        {"\\\\srv\\apps$.\\App", FolderVerdict::kSpaceOrDotAtEnd},
        {"//srv/d$ /App", FolderVerdict::kSpaceOrDotAtEnd},
        // This computer: localhost, loopback addresses, its own names.
        {"\\\\localhost\\share\\App", FolderVerdict::kAlias},
        {"\\\\LocalHost.\\share\\App", FolderVerdict::kSpaceOrDotAtEnd},
        {"\\\\127.0.0.1\\share\\App", FolderVerdict::kAlias},
        {"\\\\127.255.3.4\\share\\App", FolderVerdict::kAlias},
        {"\\\\127.1\\share\\App", FolderVerdict::kAlias},
        {"\\\\127.0.1\\share\\App", FolderVerdict::kAlias},
        {"\\\\0x7f.0.0.1\\share\\App", FolderVerdict::kAlias},
        {"\\\\0177.0.0.01\\share\\App", FolderVerdict::kAlias},
        {"\\\\2130706433\\share\\App", FolderVerdict::kAlias},
        {"\\\\0x7F000001\\share\\App", FolderVerdict::kAlias},
        {"\\\\0--1.ipv6-literal.net\\share\\App", FolderVerdict::kAlias},
        {"\\\\--1.IPV6-LITERAL.NET\\share\\App", FolderVerdict::kAlias},
        {"\\\\0-0-0-0-0-0-0-1.ipv6-literal.net\\share\\App", FolderVerdict::kAlias},
        {"\\\\--1s4.ipv6-literal.net\\share\\App", FolderVerdict::kAlias},
        {"\\\\--ffff-7f00-1.ipv6-literal.net\\share\\App", FolderVerdict::kAlias},
        {"\\\\mypc\\share\\App", FolderVerdict::kAlias},
        {"\\\\MyPc.Corp.Example.Com\\share\\App", FolderVerdict::kAlias},
        // Other hosts, other folders.
        {"\\\\srv\\share\\App", FolderVerdict::kRemovable},
        {"\\\\srv$\\share\\App", FolderVerdict::kRemovable},
        {"\\\\srv\\share\\C$", FolderVerdict::kRemovable},
        {"\\\\srv\\$share\\App", FolderVerdict::kRemovable},
        {"C:\\Temp\\C$", FolderVerdict::kRemovable},
        {"\\\\mypc2\\share\\App", FolderVerdict::kRemovable},
        {"\\\\mypc.corp\\share\\App", FolderVerdict::kRemovable},
        {"\\\\localhost2\\share\\App", FolderVerdict::kRemovable},
        {"\\\\128.0.0.1\\share\\App", FolderVerdict::kRemovable},
        {"\\\\10.0.0.127\\share\\App", FolderVerdict::kRemovable},
        {"\\\\127\\share\\App", FolderVerdict::kRemovable},  // 0.0.0.127
        {"\\\\127.0.0.256\\share\\App", FolderVerdict::kRemovable},  // no address: a name
        {"\\\\127..1\\share\\App", FolderVerdict::kRemovable},
        {"\\\\089.0.0.1\\share\\App", FolderVerdict::kRemovable},
        {"\\\\1--1.ipv6-literal.net\\share\\App", FolderVerdict::kRemovable},
        {"\\\\0--0.ipv6-literal.net\\share\\App", FolderVerdict::kRemovable},
        {"\\\\0---1.ipv6-literal.net\\share\\App", FolderVerdict::kRemovable},
        {"\\\\0-0-0-0-0-0-0-0-1.ipv6-literal.net\\share\\App", FolderVerdict::kRemovable},
        // Roots stay roots.
        {"\\\\localhost\\C$", FolderVerdict::kRoot},
        {"\\\\srv\\C$\\", FolderVerdict::kRoot},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolderForRemoval(c.path, guard), c.verdict) << c.path;
    }
}

TEST(WithoutTrailingBackslashes, KeepsRootsAndDoubleByteCharacters) {
    const struct {
        std::string path;
        std::string bare;
    } cases[] = {
        {"C:\\App\\", "C:\\App"},
        {"C:\\App\\\\", "C:\\App"},
        {"C:\\App", "C:\\App"},
        {"C:\\", "C:\\"},
        {"C:\\\\", "C:\\"},
        {"C:\\\x81\x5C", "C:\\\x81\x5C"},  // 乗 ends in 0x5C
        {"C:\\\x81\x5C\\", "C:\\\x81\x5C"},
        {"\\\\srv\\share\\App\\", "\\\\srv\\share\\App"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutTrailingBackslashes(c.path), c.bare) << c.path;
    }
}

TEST(PathFromFinalPath, MapsDriveAndSharePathsOnly) {
    const struct {
        std::string finalPath;
        std::string path;
    } cases[] = {
        {"\\\\?\\C:\\Users\\Bob\\Documents", "C:\\Users\\Bob\\Documents"},
        {"\\\\?\\d:\\", "d:\\"},
        {"\\\\?\\C:\\\xB3\xCC\xD0\xF2", "C:\\\xB3\xCC\xD0\xF2"},
        {"\\\\?\\UNC\\srv\\share\\App", "\\\\srv\\share\\App"},
        {"\\\\?\\unc\\srv\\share", "\\\\srv\\share"},
        // Every other form.
        {"", ""},
        {"C:\\Users", ""},
        {"\\\\srv\\share\\App", ""},
        {"\\\\?\\Volume{0b7d5bd5-1f6c-11e0-9c1b-806e6f6e6963}\\App", ""},
        {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\App", ""},
        {"\\\\?\\unix\\home\\bob", ""},
        {"\\\\.\\C:\\App", ""},
        {"\\\\?\\C:", ""},
        {"\\\\?\\C:App", ""},
        {"\\\\?\\1:\\App", ""},
        {"\\\\?\\UNC", ""},
        {"\\\\?\\UNC\\", ""},
        {"\\\\?\\UNCX\\srv\\share", ""},
        {"\\??\\C:\\App", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFromFinalPath(c.finalPath), c.path) << c.finalPath;
    }
}

TEST(IsLinkOrJunction, NameSurrogatesAndUnreportedTags) {
    const unsigned long kDirectory = 0x10;
    const struct {
        unsigned long attributes;
        unsigned long tag;
        bool link;
    } cases[] = {
        {kDirectory | kReparsePointAttribute, kSymbolicLinkTag, true},
        {kDirectory | kReparsePointAttribute, kMountPointTag, true},
        {kDirectory | kReparsePointAttribute, 0xA000001D, true},  // a WSL symbolic link
        {kDirectory | kReparsePointAttribute, 0, true},           // no tag reported (Wine)
        {kDirectory | kReparsePointAttribute, 0x9000001A, false},  // cloud placeholder
        {kDirectory | kReparsePointAttribute, 0x9000601A, false},  // cloud placeholder, another kind
        {kDirectory | kReparsePointAttribute, 0x80000013, false},  // deduplicated
        {kDirectory, kSymbolicLinkTag, false},                     // the tag field means nothing here
        {kDirectory, 0, false},
        {kNoAttributes, kSymbolicLinkTag, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLinkOrJunction(c.attributes, c.tag), c.link) << std::hex << c.attributes << " " << c.tag;
    }
}

TEST(CheckFolderWithFacts, EveryFormMustPassAndNothingUnreadIsTrusted) {
    const RemovalGuard guard = {{"C:\\Windows", "C:\\Users\\Bob\\Documents", "D:\\Docs"}, {"MYPC"}, {}, {}, {}};
    const std::string app = "C:\\Apps\\App";
    FolderFacts ordinary;
    ordinary.longFullPath = app;
    ordinary.attributes = 0x10;
    ordinary.finalPath = "\\\\?\\C:\\Apps\\App";
    EXPECT_EQ(CheckFolderWithFacts(app, ordinary, guard), FolderVerdict::kRemovable);
    EXPECT_EQ(CheckFolderWithFacts(app + "\\", ordinary, guard), FolderVerdict::kRemovable);
    // The text is judged first.
    EXPECT_EQ(CheckFolderWithFacts("C:\\Windows", ordinary, guard), FolderVerdict::kProtected);
    EXPECT_EQ(CheckFolderWithFacts("C:\\", ordinary, guard), FolderVerdict::kRoot);

    const struct {
        const char* what;
        void (*change)(FolderFacts*);
        FolderVerdict verdict;
    } cases[] = {
        {"no long full path", [](FolderFacts* f) { f->longFullPath.clear(); }, FolderVerdict::kUnresolved},
        {"a short name for Windows", [](FolderFacts* f) { f->longFullPath = "C:\\WINDOWS"; }, FolderVerdict::kProtected},
        {"no attributes", [](FolderFacts* f) { f->attributes = kNoAttributes; }, FolderVerdict::kUnresolved},
        {"a symbolic link",
         [](FolderFacts* f) {
             f->attributes = 0x410;
             f->reparseTag = kSymbolicLinkTag;
         },
         FolderVerdict::kLink},
        {"a junction to an ordinary folder",
         [](FolderFacts* f) {
             f->attributes = 0x410;
             f->reparseTag = kMountPointTag;
         },
         FolderVerdict::kLink},
        {"a link whose tag is not reported", [](FolderFacts* f) { f->attributes = 0x410; }, FolderVerdict::kLink},
        {"a cloud placeholder",
         [](FolderFacts* f) {
             f->attributes = 0x410;
             f->reparseTag = 0x9000001A;
         },
         FolderVerdict::kRemovable},
        {"not opened", [](FolderFacts* f) { f->finalPath.clear(); }, FolderVerdict::kUnresolved},
        {"a volume name",
         [](FolderFacts* f) { f->finalPath = "\\\\?\\Volume{0b7d5bd5-1f6c-11e0-9c1b-806e6f6e6963}\\Apps\\App"; },
         FolderVerdict::kUnresolved},
        {"resolved to Documents",
         [](FolderFacts* f) { f->finalPath = "\\\\?\\C:\\Users\\Bob\\Documents"; },
         FolderVerdict::kProtected},
        {"resolved to what holds Documents",
         [](FolderFacts* f) { f->finalPath = "\\\\?\\C:\\Users\\Bob"; },
         FolderVerdict::kProtected},
        {"resolved to a drive root", [](FolderFacts* f) { f->finalPath = "\\\\?\\E:\\"; }, FolderVerdict::kRoot},
        {"resolved to an administrative share",
         [](FolderFacts* f) { f->finalPath = "\\\\?\\UNC\\srv\\C$\\Apps\\App"; },
         FolderVerdict::kAlias},
        {"resolved to this computer's share",
         [](FolderFacts* f) { f->finalPath = "\\\\?\\UNC\\MyPc\\apps\\App"; },
         FolderVerdict::kAlias},
        {"resolved inside Documents",
         [](FolderFacts* f) { f->finalPath = "\\\\?\\C:\\Users\\Bob\\Documents\\App"; },
         FolderVerdict::kRemovable},
        {"resolved to another share",
         [](FolderFacts* f) { f->finalPath = "\\\\?\\UNC\\srv\\apps\\App"; },
         FolderVerdict::kRemovable},
        {"resolved to a hidden share (a drive mapped to it)",
         [](FolderFacts* f) { f->finalPath = "\\\\?\\UNC\\srv\\apps$\\App"; },
         FolderVerdict::kRemovable},
    };
    for (const auto& c : cases) {
        FolderFacts facts = ordinary;
        c.change(&facts);
        EXPECT_EQ(CheckFolderWithFacts(app, facts, guard), c.verdict) << c.what;
    }
}

// The full path the system opens for a line, from the text alone: the rows
// that the Win32 test holds against GetFullPathNameW itself. A line that is
// no full path by its own text gets none, since the system would read it
// against the current folder or drive.
TEST(LexicalFullPath, IsWhatTheSystemOpens) {
    for (const FullPathRow& row : kFullPathRows) {
        EXPECT_EQ(LexicalFullPath(row.line), row.fullPath) << row.line;
    }
    const char* const noFullPath[] = {
        "", "App\\data", "\\App", "C:App", "C:", "C:..\\x", "%PUBLIC%\\Desktop\\a.lnk", "\\\\?\\C:\\App",
        "\\\\.\\C:\\App", "\\\\srv", "\\\\srv\\", "\\\\\\srv\\share",
        "C:\\App\\\x81\x7F",  // no character of code page 936
    };
    for (const char* line : noFullPath) {
        EXPECT_EQ(LexicalFullPath(line), "") << line;
    }
}

// Rows of (line, what the system made of it): the full path decides, never
// the line's own spelling, and a line that is no full path is never
// resolved against a current folder or drive.
TEST(JudgeLinePath, OnlyAPlainFullPathOfAFullPathLineIsUsed) {
    const struct {
        std::string line;
        std::string fullPath;
        bool fileLine;
        LinePath verdict;
    } cases[] = {
        {"C:\\App\\data", "C:\\App\\data", false, LinePath::kUsable},
        {"C:\\App\\data\\", "C:\\App\\data\\", false, LinePath::kUsable},
        {"C:\\App\\data.", "C:\\App\\data", false, LinePath::kUsable},
        {"C:\\App\\data ", "C:\\App\\data", false, LinePath::kUsable},
        {"C:\\App\\..\\data", "C:\\data", false, LinePath::kUsable},
        {"C:\\App\\.\\data", "C:\\App\\data", false, LinePath::kUsable},
        {"C:/App/data", "C:\\App\\data", false, LinePath::kUsable},
        {"\\\\srv\\share\\..\\..\\app", "\\\\srv\\share\\app", false, LinePath::kUsable},
        {"C:\\App\\a.lnk.", "C:\\App\\a.lnk", true, LinePath::kUsable},
        {"C:\\App\\a.lnk\\.", "C:\\App\\a.lnk", true, LinePath::kUsable},
        // No full path of its own: the system would read it against the
        // current folder (the temporary folder) or the current drive.
        {"", "", false, LinePath::kNoFullPath},
        {"App\\data", "C:\\Temp\\App\\data", false, LinePath::kNoFullPath},
        {"%PUBLIC%\\Desktop\\a.lnk", "C:\\Temp\\%PUBLIC%\\Desktop\\a.lnk", true, LinePath::kNoFullPath},
        {"\\App\\a.lnk", "C:\\App\\a.lnk", true, LinePath::kNoFullPath},
        {"C:App", "C:\\Temp\\App", false, LinePath::kNoFullPath},
        {"\\\\?\\C:\\App", "\\\\?\\C:\\App", false, LinePath::kNoFullPath},
        // What the system made is no plain full path.
        {"C:\\App\\data", "", false, LinePath::kUnresolved},
        {"C:\\App\\CON", "\\\\.\\CON", true, LinePath::kUnresolved},
        {"C:\\App\\nul.txt", "\\\\.\\nul", true, LinePath::kUnresolved},
        {"C:\\App\\...\\data", "C:\\App\\..\\data", false, LinePath::kUnresolved},  // Wine's
        {"C:\\App\\data\\...", "C:\\App\\data\\...", false, LinePath::kUnresolved},
        // Kept by the system before a backslash.
        {"C:\\App\\data \\", "C:\\App\\data \\", false, LinePath::kSpaceOrDotAtEnd},
        {"C:\\App \\data", "C:\\App \\data", false, LinePath::kSpaceOrDotAtEnd},
        {"C:\\App.\\a.lnk", "C:\\App.\\a.lnk", true, LinePath::kSpaceOrDotAtEnd},
        // The second byte of a character is no backslash.
        {"C:\\App\\\x81\x5C", "C:\\App\\\x81\x5C", true, LinePath::kUsable},
        // A file line that ends in a separator names a folder.
        {"C:\\App\\a.lnk\\", "C:\\App\\a.lnk\\", true, LinePath::kNamesFolder},
        {"C:\\App\\a.lnk/", "C:\\App\\a.lnk\\", true, LinePath::kNamesFolder},
        {"C:\\", "C:\\", true, LinePath::kNamesFolder},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JudgeLinePath(c.line, c.fullPath, c.fileLine), c.verdict) << c.line << " -> " << c.fullPath;
    }
}

// The guard judges where the line leads, whatever steps it takes there.
TEST(CheckFolderLine, TheGuardJudgesTheFullPath) {
    RemovalGuard guard;
    guard.protectedTrees = {"C:\\Windows"};
    guard.profileFolders = {"C:\\Users"};
    guard.protectedFolders = {"C:\\Program Files"};
    const struct {
        std::string line;
        std::string fullPath;
        FolderVerdict verdict;
    } cases[] = {
        {"C:\\Apps\\\xCE\xD2\xB5\xC4 \xD3\xA6\xD3\xC3\\..\\\xCA\xFD\xBE\xDD",  // 我的 应用\..\数据
         "C:\\Apps\\\xCA\xFD\xBE\xDD", FolderVerdict::kRemovable},
        {"C:\\Apps\\data.", "C:\\Apps\\data", FolderVerdict::kRemovable},
        {"C:\\Users\\x\\..\\..\\Windows\\.", "C:\\Windows", FolderVerdict::kProtected},
        {"C:\\Apps\\..\\Program Files.", "C:\\Program Files", FolderVerdict::kProtected},
        {"C:\\Apps\\..\\Users\\other ", "C:\\Users\\other", FolderVerdict::kProtected},
        {"C:\\Apps\\..", "C:\\", FolderVerdict::kRoot},
        {"\\\\srv\\share\\app\\..", "\\\\srv\\share", FolderVerdict::kRoot},
        {"C:", "C:\\Temp", FolderVerdict::kRoot},
        {"Apps\\data", "C:\\Temp\\Apps\\data", FolderVerdict::kNotFullPath},
        {"C:\\Apps\\data", "", FolderVerdict::kUnresolved},
        {"C:\\Apps\\data \\", "C:\\Apps\\data \\", FolderVerdict::kSpaceOrDotAtEnd},
        // What goes into the script is the full path, and both are held to
        // the script's rules.
        {"C:\\Apps\\a*\\..\\data", "C:\\Apps\\data", FolderVerdict::kUnsafeText},
        {"C:\\Apps\\a\"b", "C:\\Apps\\a\"b", FolderVerdict::kUnsafeText},
        {"C:\\Apps\\data:s\\..", "C:\\Apps", FolderVerdict::kRemovable},
        {"C:\\Apps\\data:s", "C:\\Apps\\data:s", FolderVerdict::kAlias},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolderLine(c.line, c.fullPath, guard), c.verdict) << c.line << " -> " << c.fullPath;
    }
}

TEST(RemovalTopOf, TheResolvedPathWhereALinkLiesAbove) {
    const struct {
        std::string longFullPath;
        std::string resolved;
        std::string top;
    } cases[] = {
        // The same place: the script's text stays the line's.
        {"C:\\Apps\\data", "C:\\Apps\\data", "C:\\Apps\\data"},
        {"c:\\apps\\DATA", "C:\\Apps\\data", "c:\\apps\\DATA"},
        {"C:\\Apps\\data", "", "C:\\Apps\\data"},
        // Through a link, a substituted drive or a mapped one.
        {"C:\\Links\\folder\\data", "C:\\Target\\data", "C:\\Target\\data"},
        {"S:\\data", "C:\\Real\\data", "C:\\Real\\data"},
        {"Z:\\data", "\\\\srv\\share\\data", "\\\\srv\\share\\data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemovalTopOf(c.longFullPath, c.resolved), c.top) << c.longFullPath;
    }
}

}  // namespace
