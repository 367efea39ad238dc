// The least a deleter does, the reference for the uninstaller's removal: it
// lists each folder, deletes each file and removes each folder, one call per
// entry, with the wide calls and nothing checked or retried. A link to a
// folder is removed as itself, never entered.
//   bare_delete.exe FOLDER...
// Exit code 0 when every folder is gone, 1 when anything stayed, 2 without
// a folder to remove.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

constexpr int kAllGone = 0;
constexpr int kSomethingStayed = 1;
constexpr int kUsage = 2;

bool IsDotOrDotDot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

struct Entry {
    std::wstring name;
    DWORD attributes;
};

// The folder's entries, read before any goes: some file systems skip
// entries of a listing that is changed under it.
std::vector<Entry> ListFolder(const std::wstring& folder) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        if (!IsDotOrDotDot(found.cFileName)) entries.push_back({found.cFileName, found.dwFileAttributes});
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return entries;
}

bool RemoveFolder(const std::wstring& folder) {
    bool removed = true;
    for (const Entry& entry : ListFolder(folder)) {
        const std::wstring path = folder + L"\\" + entry.name;
        const bool isFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (isFolder && !isLink) {
            removed = RemoveFolder(path) && removed;
        } else if (isFolder) {
            removed = RemoveDirectoryW(path.c_str()) != FALSE && removed;
        } else {
            removed = DeleteFileW(path.c_str()) != FALSE && removed;
        }
    }
    return RemoveDirectoryW(folder.c_str()) != FALSE && removed;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2) {
        LocalFree(arguments);
        return kUsage;
    }
    bool removed = true;
    for (int i = 1; i < count; ++i) removed = RemoveFolder(arguments[i]) && removed;
    LocalFree(arguments);
    return removed ? kAllGone : kSomethingStayed;
}
