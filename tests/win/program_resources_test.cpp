// The resources of the built programs and of the uninstall check, read from
// the files as the system's loader reads them: the application manifest each
// is built with, the version that CMakeLists.txt gives it, and the programs'
// icon at every size.
#include <windows.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"

using namespace testsupport;

namespace {

// The systems the programs declare that they were made for, by the
// identifiers Windows gives them: without these, the compatibility assistant
// takes a program named like an installer that writes no uninstall entry for
// one that may have failed, and offers to run it again.
const std::set<std::string> kSupportedSystems = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
};

// The manifest the loader would apply when it starts `program`; empty when
// there is none.
std::string ManifestOf(const std::string& program) {
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return std::string();
    std::string bytes;
    HRSRC found = FindResourceA(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (data) bytes.assign(data, SizeofResource(module, found));
    FreeLibrary(module);
    return bytes;
}

// The text between `open` and the next `close` after it, from `from` on.
std::string Between(const std::string& text, const std::string& open, const std::string& close, size_t* from) {
    size_t start = text.find(open, *from);
    if (start == std::string::npos) return std::string();
    start += open.size();
    size_t end = text.find(close, start);
    if (end == std::string::npos) return std::string();
    *from = end + close.size();
    return text.substr(start, end - start);
}

// A built executable and the execution level its manifest asks for.
struct ManifestCase {
    const char* file;
    const char* level;  // nullptr: no trust information at all
};

void PrintTo(const ManifestCase& c, std::ostream* out) { *out << c.file; }

// The two programs ask for no elevation of their own. The uninstall check,
// which "install" in its name would make Windows take for an installer and
// start elevated (or refuse from a console that is not), runs as its caller.
const ManifestCase kManifestCases[] = {
    {"launcher.exe", nullptr},
    {"uninstaller.exe", nullptr},
    {"uninstall-check.exe", "asInvoker"},
};

std::string TestNameOf(const char* file) {
    std::string name(file);
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

class ProgramManifestTest : public testing::TestWithParam<ManifestCase> {};

TEST_P(ProgramManifestTest, BindsCommonControlsAndDeclaresTheSupportedSystemsAndItsLevel) {
    // Read from a copy of another name: Wine would load its own program
    // called "uninstaller.exe" instead.
    const std::string name(GetParam().file);
    const std::string folder = MakeFreshFolder("program-resources");
    ASSERT_FALSE(folder.empty());
    const std::string copy = CopyProgram(name, folder, "read-" + name);
    ASSERT_FALSE(copy.empty());
    const std::string manifest = ManifestOf(copy);
    RemoveTree(folder);
    ASSERT_FALSE(manifest.empty()) << "no manifest resource in " << name;

    // The resource is the manifest the program was built with (generated
    // with its version), byte for byte.
    Bytes source;
    ASSERT_TRUE(ReadBytes(BinPath(name.substr(0, name.find('.')) + ".manifest"), &source));
    EXPECT_EQ(manifest, source);

    size_t inDependency = 0;
    const std::string dependency = Between(manifest, "<dependentAssembly>", "</dependentAssembly>", &inDependency);
    EXPECT_NE(dependency.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
    EXPECT_NE(dependency.find("version=\"6.0.0.0\""), std::string::npos) << manifest;
    // The compatibility section, with exactly the five systems.
    size_t at = 0;
    const std::string section = Between(
        manifest, "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">", "</compatibility>", &at);
    ASSERT_FALSE(section.empty()) << manifest;
    size_t inApplication = 0;
    const std::string application = Between(section, "<application>", "</application>", &inApplication);
    std::set<std::string> declared;
    size_t next = 0;
    for (;;) {
        std::string id = Between(application, "<supportedOS Id=\"", "\"/>", &next);
        if (id.empty()) break;
        EXPECT_TRUE(declared.insert(id).second) << "declared twice: " << id;
    }
    EXPECT_EQ(declared, kSupportedSystems);

    if (!GetParam().level) {
        EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
        EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
        return;
    }
    // One execution level, where the loader looks for it, and no access to
    // other programs' windows.
    size_t inTrust = 0;
    const std::string trust = Between(manifest, "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">",
                                      "</trustInfo>", &inTrust);
    size_t inSecurity = 0;
    const std::string security = Between(trust, "<security>", "</security>", &inSecurity);
    size_t inPrivileges = 0;
    const std::string privileges = Between(security, "<requestedPrivileges>", "</requestedPrivileges>", &inPrivileges);
    size_t inLevel = 0;
    const std::string level = Between(privileges, "<requestedExecutionLevel ", "/>", &inLevel);
    EXPECT_EQ(level, "level=\"" + std::string(GetParam().level) + "\" uiAccess=\"false\"") << manifest;
    EXPECT_EQ(manifest.find("requestedExecutionLevel"), manifest.rfind("requestedExecutionLevel")) << manifest;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramManifestTest, testing::ValuesIn(kManifestCases),
                         [](const testing::TestParamInfo<ManifestCase>& info) { return TestNameOf(info.param.file); });

// Started by a caller that is not elevated, the check runs: where Windows
// took it for an installer, the start would fail with "requires elevation".
// (Wine takes no program for an installer; an elevated caller shows
// nothing either.)
TEST(UninstallCheckStartTest, StartsWithoutElevation) {
    const RunResult run = RunAndWait("\"" + BinPath("uninstall-check.exe") + "\"", 60000);
    EXPECT_TRUE(run.started) << "error " << GetLastError();
    EXPECT_TRUE(run.ended);
}

// The version that CMakeLists.txt gives each program, in the fixed and the
// text version information (the manifest's is compared above, whole).
struct ProgramVersion {
    const char* file;
    const char* version;  // four numbers
};

// LAUNCHER_VERSION and UNINSTALLER_VERSION are those of CMakeLists.txt.
const ProgramVersion kProgramVersions[] = {{"launcher.exe", LAUNCHER_VERSION},
                                           {"uninstaller.exe", UNINSTALLER_VERSION},
                                           {"uninstall-check.exe", UNINSTALLER_VERSION}};

std::string VersionText(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

std::string TextVersionValue(const std::vector<char>& info, const std::string& name) {
    char* value = nullptr;
    UINT length = 0;
    const std::string query = "\\StringFileInfo\\080404b0\\" + name;
    if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
        return "<missing>";
    }
    return std::string(value);
}

class ProgramVersionTest : public testing::TestWithParam<ProgramVersion> {};

TEST_P(ProgramVersionTest, CarriesTheVersionOfCMakeLists) {
    const std::string folder = MakeFreshFolder("program-resources");
    ASSERT_FALSE(folder.empty());
    const std::string copy = CopyProgram(GetParam().file, folder, std::string("read-") + GetParam().file);
    ASSERT_FALSE(copy.empty());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(copy.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(copy.c_str(), 0, size, info.data()));
    RemoveTree(folder);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    const std::string expected = GetParam().version;
    EXPECT_EQ(VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS), expected);
    EXPECT_EQ(VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS), expected);
    EXPECT_EQ(TextVersionValue(info, "FileVersion"), expected);
    EXPECT_EQ(TextVersionValue(info, "ProductVersion"), expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramVersionTest, testing::ValuesIn(kProgramVersions),
                         [](const testing::TestParamInfo<ProgramVersion>& info) { return TestNameOf(info.param.file); });

class ProgramIconTest : public testing::TestWithParam<const char*> {};

// Draws the icon at every size the shell asks for, on a magenta ground, and
// counts what changed: the transparent corner must stay, most of the square
// must be drawn. The 48-pixel image is stored as PNG.
TEST_P(ProgramIconTest, IconDrawsAtEverySizeWithItsTransparency) {
    constexpr WORD kIconId = 1;
    constexpr COLORREF kGround = RGB(255, 0, 255);
    constexpr DWORD kGroundPixel = 0x00FF00FF;  // magenta as a 32-bit DIB holds it
    const std::string folder = MakeFreshFolder("program-resources");
    ASSERT_FALSE(folder.empty());
    const std::string copy = CopyProgram(GetParam(), folder, std::string("read-") + GetParam());
    ASSERT_FALSE(copy.empty());
    HMODULE module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE("size " + std::to_string(size));
        HICON icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(kIconId), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << "error " << GetLastError();
        ICONINFO parts = {};
        ASSERT_TRUE(GetIconInfo(icon, &parts));
        BITMAP color = {};
        ASSERT_NE(parts.hbmColor, nullptr);
        GetObjectA(parts.hbmColor, sizeof color, &color);
        EXPECT_EQ(color.bmWidth, size);
        EXPECT_EQ(color.bmHeight, size);
        DeleteObject(parts.hbmColor);
        DeleteObject(parts.hbmMask);

        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = size;
        format.bmiHeader.biHeight = -size;  // top row first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HDC canvas = CreateCompatibleDC(screen);
        HBITMAP target = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        ASSERT_NE(target, nullptr);
        HGDIOBJ previous = SelectObject(canvas, target);
        HBRUSH ground = CreateSolidBrush(kGround);
        RECT all = {0, 0, size, size};
        FillRect(canvas, &all, ground);
        DeleteObject(ground);
        EXPECT_TRUE(DrawIconEx(canvas, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
        GdiFlush();
        const DWORD* pixels = static_cast<const DWORD*>(bits);
        int drawn = 0;
        for (int i = 0; i < size * size; ++i) drawn += (pixels[i] & 0x00FFFFFF) != kGroundPixel;
        EXPECT_EQ(pixels[0] & 0x00FFFFFF, kGroundPixel) << "the top left corner is not transparent";
        EXPECT_GT(drawn, size * size / 2) << "little of the icon was drawn";
        SelectObject(canvas, previous);
        DeleteObject(target);
        DeleteDC(canvas);
        DestroyIcon(icon);
    }
    FreeLibrary(module);
    RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramIconTest, testing::Values("launcher.exe", "uninstaller.exe"),
                         [](const testing::TestParamInfo<const char*>& info) { return TestNameOf(info.param); });

}  // namespace
