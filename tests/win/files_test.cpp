// The file operations at the edges the uninstaller relies on, on real files
// in a folder whose name holds a character with a 0x5C second byte.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "files/files.h"
#include "fixture.h"
#include "import_swap.h"

using namespace testsupport;

namespace {

const Bytes kOld = "old contents\r\n";
// Every byte value once, zero included: nothing is cut or converted.
Bytes AllBytes() {
    Bytes bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

ByteBuffer ToBuffer(const Bytes& bytes) { return ByteBuffer(bytes.begin(), bytes.end()); }
Bytes FromBuffer(const ByteBuffer& buffer) { return Bytes(buffer.begin(), buffer.end()); }

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeFreshFolder("\xCE\xC4\xBC\xFE \x81\x5C");  // 文件 乗
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { RemoveTree(folder_); }

    std::string At(const std::string& name) const { return JoinPath(folder_, name); }
    std::string Make(const std::string& name, const Bytes& bytes, DWORD attributes = 0) {
        std::string path = At(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        if (attributes) {
            EXPECT_TRUE(SetFileAttributesA(path.c_str(), attributes));
        }
        return path;
    }
    Bytes Contents(const std::string& path) {
        Bytes bytes;
        EXPECT_TRUE(ReadBytes(path, &bytes)) << path;
        return bytes;
    }
    bool FolderIsEmpty() {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(At("*").c_str(), &found);
        bool empty = true;
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name != "." && name != "..") empty = false;
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        return empty;
    }

    std::string folder_;
};

TEST_F(FilesTest, ReadFileBytesGivesTheWholeFileOrNothing) {
    std::string normal = Make("\xCA\xFD\xBE\xDD.bin", AllBytes());  // 数据.bin
    EXPECT_EQ(FromBuffer(ReadFileBytes(normal)), AllBytes());

    std::string empty = Make("empty.txt", "");
    struct {
        const char* what;
        std::string path;
    } const nothing[] = {
        {"empty path", ""},
        {"missing", At("missing.txt")},
        {"empty file", empty},
        {"directory", folder_},
    };
    for (const auto& c : nothing) {
        EXPECT_TRUE(ReadFileBytes(c.path).empty()) << c.what;
    }
}

TEST_F(FilesTest, ReadFileBytesSharesWithReadersButNotWithAWriter) {
    std::string path = Make("held.txt", kOld);
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FromBuffer(ReadFileBytes(path)), kOld);
    CloseHandle(reader);

    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(ReadFileBytes(path).empty());
    CloseHandle(writer);
}

TEST_F(FilesTest, WriteFileBytesCreatesAndReplaces) {
    std::string path = At("\xBD\xC5\xB1\xBE.bat");  // 脚本.bat
    EXPECT_TRUE(WriteFileBytes(path, ToBuffer(AllBytes())));
    EXPECT_EQ(Contents(path), AllBytes());
    // A shorter text replaces the file; nothing of the longer one remains.
    EXPECT_TRUE(WriteFileBytes(path, ToBuffer(kOld)));
    EXPECT_EQ(Contents(path), kOld);
    EXPECT_TRUE(WriteFileBytes(path, ByteBuffer()));
    EXPECT_EQ(Contents(path), "");
}

TEST_F(FilesTest, WriteFileBytesWithAnEmptyPathCreatesNothing) {
    char previous[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.c_str()));
    bool written = WriteFileBytes("", ToBuffer(kOld));
    ASSERT_TRUE(SetCurrentDirectoryA(previous));
    EXPECT_FALSE(written);
    EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(FilesTest, WriteFileBytesLeavesProtectedFilesAsTheyWere) {
    // Wine running as root would replace them; the layer refuses itself.
    const DWORD protections[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY,
                                 FILE_ATTRIBUTE_SYSTEM};
    for (DWORD attribute : protections) {
        SCOPED_TRACE(attribute);
        std::string path = Make("protected.txt", kOld, attribute);
        EXPECT_FALSE(WriteFileBytes(path, ToBuffer("new")));
        EXPECT_EQ(Contents(path), kOld);
        EXPECT_TRUE(Attributes(path) & attribute);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// --- WriteHeldFile: what another program of the same user can still do to
// a held script, and what the command interpreter still can.

HANDLE Open(const std::string& path, DWORD access, DWORD share) {
    return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

TEST_F(FilesTest, HeldFileKeepsWritersAndDeletersOutAndLetsReadersIn) {
    std::string path = At("\xBD\xC5\xB1\xBE.bat");  // 脚本.bat
    HeldFile held;
    ASSERT_TRUE(WriteHeldFile(path, ToBuffer(AllBytes()), &held));
    EXPECT_TRUE(held.held());
    EXPECT_EQ(Contents(path), AllBytes());

    // A reader that shares with everyone, as the interpreter opens a script.
    HANDLE reader = Open(path, GENERIC_READ, kShareAll);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    // Attributes can still be set (the self-removal script is made hidden).
    EXPECT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Nobody writes, renames, deletes or replaces it.
    for (DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(DELETE)}) {
        HANDLE other = Open(path, access, kShareAll);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE) << std::hex << access;
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    }
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(MoveFileA(path.c_str(), At("moved.bat").c_str()));
    std::string replacement = Make("replacement.bat", kOld);
    EXPECT_FALSE(MoveFileExA(replacement.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(WriteFileBytes(path, ToBuffer(kOld)));
    EXPECT_EQ(Contents(path), AllBytes());

    held.Release();
    EXPECT_FALSE(held.held());
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

// What another program does in the moment between the writing and the
// holding: the test's import of CreateFileA is redirected so that the
// reopening for the hold first lets a "planter" at the file.
using CreateFileAFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
CreateFileAFn gRealCreateFileA = nullptr;
void (*gPlanter)(const std::string& path) = nullptr;

HANDLE WINAPI CreateFileBehindAPlanter(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                       DWORD disposition, DWORD flags, HANDLE model) {
    if (gPlanter && access == GENERIC_READ && disposition == OPEN_EXISTING) {
        auto planter = gPlanter;
        gPlanter = nullptr;  // once, and without coming back here
        planter(name);
    }
    return gRealCreateFileA(name, access, share, security, disposition, flags, model);
}

HANDLE gPlantersHandle = INVALID_HANDLE_VALUE;

TEST_F(FilesTest, FileChangedBeforeItIsHeldIsNotHeld) {
    const struct {
        const char* what;
        void (*planter)(const std::string& path);
    } cases[] = {
        {"rewritten",
         [](const std::string& path) {
             HANDLE file = gRealCreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
             DWORD written = 0;
             WriteFile(file, "@planted", 8, &written, nullptr);
             CloseHandle(file);
         }},
        {"replaced",
         [](const std::string& path) {
             DeleteFileA(path.c_str());
             WriteBytes(path, "@planted");
         }},
        {"kept open for writing",
         [](const std::string& path) {
             gPlantersHandle = gRealCreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
         }},
    };
    gRealCreateFileA = reinterpret_cast<CreateFileAFn>(
        SwapImport("kernel32.dll", "CreateFileA", reinterpret_cast<void*>(CreateFileBehindAPlanter)));
    ASSERT_NE(gRealCreateFileA, nullptr) << "CreateFileA is not imported by name";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = At("planted.bat");
        gPlanter = c.planter;
        HeldFile held;
        EXPECT_FALSE(WriteHeldFile(path, ToBuffer(AllBytes()), &held));
        EXPECT_FALSE(held.held());
        EXPECT_EQ(gPlanter, nullptr) << "the planter never ran";
        if (gPlantersHandle != INVALID_HANDLE_VALUE) CloseHandle(gPlantersHandle);
        gPlantersHandle = INVALID_HANDLE_VALUE;
        EXPECT_TRUE(DeleteFileA(path.c_str()));
    }
    SwapImport("kernel32.dll", "CreateFileA", reinterpret_cast<void*>(gRealCreateFileA));
}

TEST_F(FilesTest, HeldFileIsNotWrittenOverAProtectedFile) {
    std::string path = Make("tem.bat", kOld, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    HeldFile held;
    EXPECT_FALSE(WriteHeldFile(path, ToBuffer("new"), &held));
    EXPECT_FALSE(held.held());
    EXPECT_EQ(Contents(path), kOld);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesTest, FileExistsFindsDirectoriesAndWildcardMatches) {
    Make("stamp_Speed.bat", kOld);
    ASSERT_TRUE(CreateDirectoryA(At("sub").c_str(), nullptr));
    struct {
        std::string path;
        bool exists, gone;
    } const cases[] = {
        {At("stamp_Speed.bat"), true, false},
        {At("sub"), true, false},
        {folder_, true, false},
        // Taken literally, a wildcard names nothing.
        {At("*_Speed.bat"), true, true},
        {At("*.vbs"), false, true},
        {At("missing.txt"), false, true},
        {"", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
        EXPECT_EQ(PathIsGone(c.path), c.gone) << c.path;
    }
}

TEST_F(FilesTest, PathIsGoneOnlyWhenTheSystemSaysNothingIsThere) {
    std::string file = Make("file.txt", kOld);
    ASSERT_TRUE(CreateDirectoryA(At("sub").c_str(), nullptr));
    // A folder of 300 characters, which only the \\?\ form of the wide
    // calls reaches.
    const std::string outer = "C:\\winapps-tests\\" + std::string(150, 'd');
    const std::string deepAnsi = outer + "\\" + std::string(300 - outer.size() - 1, 'e');
    const std::wstring outerWide(outer.begin(), outer.end()), deepWide(deepAnsi.begin(), deepAnsi.end());
    CreateDirectoryW((L"\\\\?\\" + outerWide).c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deepWide).c_str(), nullptr));

    struct {
        const char* what;
        std::string path;
        bool gone;
    } const cases[] = {
        {"a file", file, false},
        {"a folder", At("sub"), false},
        {"a folder beyond the ANSI calls' reach", deepAnsi, false},
        {"no such file", At("missing.txt"), true},
        {"no such folder on the way", At("missing\\file.txt"), true},
        {"a file on the way", JoinPath(file, "inner"), true},
        {"a name no file can have", At("a<b"), true},
        // Nothing is known of what lies on a drive or share that does not
        // answer: an unplugged disk, an offline server.
        {"no such drive", "Q:\\app", false},
        {"no such drive, a name no file can have", "Q:\\a<b", false},
        {"no such share", "\\\\winapps-nosuch\\share\\app", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathIsGone(c.path), c.gone) << c.what << " (error " << (GetFileAttributesA(c.path.c_str()), GetLastError()) << ")";
    }
    RemoveDirectoryW((L"\\\\?\\" + deepWide).c_str());
    RemoveDirectoryW((L"\\\\?\\" + outerWide).c_str());
}

TEST_F(FilesTest, CopyFileOverReplacesOnlyAnUnprotectedOtherFile) {
    std::string source = Make("source.exe", AllBytes());
    std::string target = Make("target.exe", kOld);
    EXPECT_TRUE(CopyFileOver(source, target));
    EXPECT_EQ(Contents(target), AllBytes());

    EXPECT_FALSE(CopyFileOver(source, source));
    EXPECT_EQ(Contents(source), AllBytes());
    EXPECT_FALSE(CopyFileOver(At("missing.exe"), At("copy.exe")));
    EXPECT_FALSE(Exists(At("copy.exe")));

    for (DWORD attribute : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN}) {
        SCOPED_TRACE(attribute);
        std::string kept = Make("kept.exe", kOld, attribute);
        EXPECT_FALSE(CopyFileOver(source, kept));
        EXPECT_EQ(Contents(kept), kOld);
        SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    std::string busy = Make("busy.exe", kOld);
    HANDLE open = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CopyFileOver(source, busy));
    CloseHandle(open);
    EXPECT_EQ(Contents(busy), kOld);
}

TEST_F(FilesTest, SetAttributesKeepsOnlyReadOnlyHiddenSystemArchive) {
    std::string path = Make("tem.vbs", kOld);
    struct {
        unsigned given;
        DWORD expected;
    } const cases[] = {
        {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
        {0xFFFFFFFFu, 0x27},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_READONLY,
         FILE_ATTRIBUTE_READONLY},
    };
    // Wine reports the archive bit on every plain file, so it is left out of
    // the comparison.
    const DWORD compared = ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE);
    for (const auto& c : cases) {
        EXPECT_TRUE(SetAttributes(path, c.given)) << c.given;
        EXPECT_EQ(Attributes(path) & compared, c.expected & compared) << std::hex << c.given;
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesTest, IsDirectoryOnlyForFolders) {
    std::string file = Make("file.txt", kOld);
    EXPECT_TRUE(IsDirectory(folder_));
    EXPECT_TRUE(IsDirectory(folder_ + "\\"));
    EXPECT_FALSE(IsDirectory(file));
    EXPECT_FALSE(IsDirectory(At("missing")));
}

TEST_F(FilesTest, DeletePlainFileRemovesOneFile) {
    std::string file = Make("Uninstall.dat", kOld);
    std::string other = Make("other.dat", kOld);
    DeletePlainFile(file);
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(Exists(other));
}

TEST_F(FilesTest, DeletePlainFileRemovesAReadOnlyFileOrLeavesItAsItWas) {
    std::string plain = Make("plain.lnk", kOld, FILE_ATTRIBUTE_READONLY);
    std::string hidden = Make("hidden.lnk", kOld, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    DeletePlainFile(plain);
    DeletePlainFile(hidden);
    EXPECT_FALSE(Exists(plain));
    EXPECT_FALSE(Exists(hidden));

    // Held open without delete sharing: it stays, read-only as before.
    std::string held = Make("held.lnk", kOld, FILE_ATTRIBUTE_READONLY);
    HANDLE handle = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DeletePlainFile(held);
    CloseHandle(handle);
    EXPECT_TRUE(Exists(held));
    EXPECT_EQ(Attributes(held) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
