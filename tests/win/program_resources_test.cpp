// The resources of the built programs, read from the files as the system's
// loader reads them: the application manifest that both programs carry.
#include <windows.h>

#include <set>
#include <string>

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

class ProgramManifestTest : public testing::TestWithParam<const char*> {};

TEST_P(ProgramManifestTest, BindsCommonControlsAndDeclaresTheSupportedSystemsOnly) {
    // Read from a copy of another name: Wine would load its own program
    // called "uninstaller.exe" instead.
    const std::string folder = MakeFreshFolder("program-resources");
    ASSERT_FALSE(folder.empty());
    const std::string copy = CopyProgram(GetParam(), folder, std::string("read-") + GetParam());
    ASSERT_FALSE(copy.empty());
    const std::string manifest = ManifestOf(copy);
    RemoveTree(folder);
    ASSERT_FALSE(manifest.empty()) << "no manifest resource in " << GetParam();

    // The resource is the project's manifest, byte for byte.
    Bytes source;
    ASSERT_TRUE(ReadBytes(BinPath("app.manifest"), &source));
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
    // No execution level: the programs ask for no elevation of their own.
    EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
    EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramManifestTest, testing::Values("launcher.exe", "uninstaller.exe"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

}  // namespace
