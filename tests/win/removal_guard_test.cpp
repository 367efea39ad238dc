// The removal guard as the system's calls are answered: a path that the ANSI
// code page cannot be converted to never leaves a guard that counts as
// complete. The conversion is made to fail through the program's own import.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "import_swap.h"
#include "removal_guard.h"

using namespace testsupport;

namespace {

using WideCharToMultiByteFn = int(WINAPI*)(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCCH, LPBOOL);
using GetAcpFn = UINT(WINAPI*)();

WideCharToMultiByteFn gRealWideCharToMultiByte = nullptr;
GetAcpFn gRealGetAcp = nullptr;

constexpr UINT kUtf8 = 65001;

// Every conversion refused.
int WINAPI RefuseEveryConversion(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCCH, LPBOOL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// As the system answers for UTF-8 (Windows' "Beta: Use Unicode UTF-8"): the
// best-fit flag and a default character are refused; otherwise the text is
// converted (here in the code page the suite runs with).
int WINAPI AnswerAsUtf8(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR text, int capacity,
                        LPCCH defaultCharacter, LPBOOL usedDefault) {
    if ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (defaultCharacter || usedDefault) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return gRealWideCharToMultiByte(codePage, flags, wide, wideLength, text, capacity, nullptr, nullptr);
}

UINT WINAPI Utf8CodePage() { return kUtf8; }

// The import swapped for the scope and put back after.
class Swapped {
public:
    Swapped(const char* function, void* replacement, void** real) : function_(function) {
        *real = SwapImport("kernel32.dll", function, replacement);
        real_ = *real;
    }
    ~Swapped() {
        if (real_) SwapImport("kernel32.dll", function_, real_);
    }
    Swapped(const Swapped&) = delete;
    Swapped& operator=(const Swapped&) = delete;
    bool swapped() const { return real_ != nullptr; }

private:
    const char* function_;
    void* real_ = nullptr;
};

std::string WindowsFolder() {
    char folder[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(folder, sizeof folder);
    return folder;
}

bool Holds(const TextList& folders, const std::string& folder) {
    for (const AnsiText& held : folders) {
        if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, held.c_str(), -1, folder.c_str(), -1) == CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

TEST(RemovalGuardTest, ReadAsTheSystemAnswersItIsCompleteAndHoldsTheWindowsFolder) {
    const RemovalGuard guard = ReadRemovalGuard();
    EXPECT_TRUE(guard.complete);
    EXPECT_TRUE(Holds(guard.protectedTrees, WindowsFolder()));
    EXPECT_FALSE(guard.protectedFolders.empty());
}

TEST(RemovalGuardTest, APathThatCannotBeConvertedLeavesTheGuardIncomplete) {
    void* real = nullptr;
    Swapped swap("WideCharToMultiByte", reinterpret_cast<void*>(RefuseEveryConversion), &real);
    ASSERT_TRUE(swap.swapped()) << "WideCharToMultiByte is not imported by name";
    const RemovalGuard guard = ReadRemovalGuard();
    EXPECT_FALSE(guard.complete);
}

// Under UTF-8 the system refuses the flags that keep look-alikes out of any
// other code page; converted with what UTF-8 allows, every path is read.
TEST(RemovalGuardTest, UnderUtf8EveryPathIsConvertedWithWhatItAllows) {
    void* realConversion = nullptr;
    void* realCodePage = nullptr;
    Swapped conversion("WideCharToMultiByte", reinterpret_cast<void*>(AnswerAsUtf8), &realConversion);
    gRealWideCharToMultiByte = reinterpret_cast<WideCharToMultiByteFn>(realConversion);
    Swapped codePage("GetACP", reinterpret_cast<void*>(Utf8CodePage), &realCodePage);
    gRealGetAcp = reinterpret_cast<GetAcpFn>(realCodePage);
    ASSERT_TRUE(conversion.swapped()) << "WideCharToMultiByte is not imported by name";
    ASSERT_TRUE(codePage.swapped()) << "GetACP is not imported by name";
    const RemovalGuard guard = ReadRemovalGuard();
    EXPECT_TRUE(guard.complete);
    EXPECT_TRUE(Holds(guard.protectedTrees, WindowsFolder()));
    for (const AnsiText& folder : guard.protectedFolders) EXPECT_FALSE(folder.empty());
}

}  // namespace
