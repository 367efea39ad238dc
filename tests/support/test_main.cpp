// Main of every Wine test. The programs are made for code page 936 and the
// tests pass CP936 bytes through the ANSI calls; under any other code page
// those bytes would be converted and every result would be meaningless, so
// each test then fails at its start instead of running.
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

constexpr char kWrongCodePage[] =
    "the ANSI code page is not 936: the zh_CN.UTF-8 locale is missing "
    "(generate it, and run Wine with LANG=zh_CN.UTF-8)";

class CodePageGuard : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        // Fatal, so the test's body does not run.
        GTEST_FAIL() << kWrongCodePage << "; GetACP() = " << GetACP();
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Wine starts us in a current directory named after the host's, which
    // cannot be set back once left; the program's own folder can.
    char self[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    while (n > 0 && self[n - 1] != '\\') --n;
    if (n > 0) {
        self[n] = '\0';
        SetCurrentDirectoryA(self);
    }
    if (GetACP() != 936) {
        std::fprintf(stderr, "\n*** %s; GetACP() = %u ***\n\n", kWrongCodePage, GetACP());
        testing::UnitTest::GetInstance()->listeners().Append(new CodePageGuard);
    }
    return RUN_ALL_TESTS();
}
