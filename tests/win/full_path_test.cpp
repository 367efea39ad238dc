// The full path worked out from a line's text (LexicalFullPath, which the
// build machine's check judges by) against the one the system itself gives
// (GetFullPathNameW, which the uninstaller judges by), row by row of the
// unit test's table. Nothing is opened: the system only reads the text.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "folder_rules.h"
#include "full_path_rows.h"
#include "platform.h"

using namespace testsupport;

namespace {

constexpr UINT kCodePage936 = 936;
// The first build of Windows 11.
constexpr DWORD kFirstBuildOfWindows11 = 22000;
constexpr DWORD kPathCapacity = 4096;

std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int size = MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), &wide[0], static_cast<int>(wide.size()));
    wide.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return wide;
}

std::string Ansi(const std::wstring& wide) {
    std::string text(wide.size() * 2 + 1, '\0');
    const int size = WideCharToMultiByte(kCodePage936, 0, wide.data(), static_cast<int>(wide.size()), &text[0],
                                         static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return text;
}

// What the system gives for `line`; "<none>" where it gives nothing.
std::string SystemFullPath(const std::string& line) {
    const std::wstring wide = Wide(line);
    std::wstring full(kPathCapacity, L'\0');
    const DWORD size = GetFullPathNameW(wide.c_str(), kPathCapacity, &full[0], nullptr);
    if (size == 0 || size >= kPathCapacity) return "<none>";
    full.resize(size);
    return Ansi(full);
}

TEST(LexicalFullPath, IsWhatGetFullPathNameGives) {
    const bool wine = WineMajorVersion() != 0;
    const bool windows11 = !wine && WindowsBuild() >= kFirstBuildOfWindows11;
    for (const FullPathRow& row : kFullPathRows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(LexicalFullPath(row.line), row.fullPath);
        const std::string system = SystemFullPath(row.line);
        switch (row.differs) {
            case WhereOtherwise::kNowhere:
                EXPECT_EQ(system, row.fullPath);
                break;
            case WhereOtherwise::kUnderWine:
                EXPECT_EQ(system, wine ? row.other : row.fullPath);
                break;
            case WhereOtherwise::kFromWindows11:
                // Windows 11 may still read some as devices: either answer.
                if (windows11 && system != row.fullPath) {
                    EXPECT_EQ(system, row.other);
                } else {
                    EXPECT_EQ(system, row.fullPath);
                }
                break;
        }
    }
}

}  // namespace
