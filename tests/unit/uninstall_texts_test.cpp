#include "uninstall_texts.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The text in code page 936 as the system's converter makes it.
bool ToCodePage936(const std::string& utf8, std::string* out) {
    iconv_t converter = iconv_open("CP936", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    std::string input = utf8;
    std::string output(input.size() * 2 + 4, '\0');
    char* in = &input[0];
    size_t inLeft = input.size();
    char* outPtr = &output[0];
    size_t outLeft = output.size();
    const size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inLeft != 0) return false;
    output.resize(output.size() - outLeft);
    *out = output;
    return true;
}

TEST(UninstallTexts, AreTheCodePage936BytesOfTheirCharacters) {
    const struct {
        const char* name;
        const char* bytes;
        const char* utf8;
    } texts[] = {
        {"kTextUninstallFailed", kTextUninstallFailed, u8"卸载失败"},
        {"kTitleNotice", kTitleNotice, u8"提示"},
        {"kRelocatedCopyName", kRelocatedCopyName, u8"卸载.exe"},
        {"kTextManifestMissing", kTextManifestMissing, u8"卸载配置文件不存在，无法卸载！"},
        {"kTitleError", kTitleError, u8"错误"},
        {"kTextManifestDamaged", kTextManifestDamaged, u8"Uninstall.dat文件损坏，无法卸载！"},
        {"kTextConfirmBefore", kTextConfirmBefore, u8"是否需要卸载 "},
        {"kTextConfirmAfter", kTextConfirmAfter, u8" 全部文件？"},
        {"kTitleFriendly", kTitleFriendly, u8"温馨提示"},
        {"kTextUninstallDone", kTextUninstallDone, u8"卸载成功，感谢您的使用！"},
        {"kPlaceholderFolder", kPlaceholderFolder, u8"根目录"},
        {"kPlaceholderScriptName", kPlaceholderScriptName, u8"执行文件名"},
        {"kManifestFileName", kManifestFileName, u8"Uninstall.dat"},
        {"kSelfRemovalScriptName", kSelfRemovalScriptName, u8"tem.vbs"},
        {"kFolderScriptSuffix", kFolderScriptSuffix, u8"_Speed.bat"},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        std::string expected;
        ASSERT_TRUE(ToCodePage936(text.utf8, &expected));
        EXPECT_EQ(std::string(text.bytes), expected);
    }
}

}  // namespace
