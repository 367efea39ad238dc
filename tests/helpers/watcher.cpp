// watcher.exe <folder> <ready marker>: watches <folder> as a window on it
// does (Explorer, an editor's or a sync client's watcher): the folder held
// open for listing with every sharing, a change notification always
// pending. It lets go, as Explorer does when told, once the folder is empty
// or the notification fails (on Windows it completes with "delete pending"
// once the folder is marked deleted; Wine never completes it then, so the
// emptiness is looked at too). Writes <ready marker> once it watches.
#include <windows.h>

#include <string>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kLookMs = 50;
// Gives up after ten minutes whatever happens, so no run leaves it behind.
constexpr DWORD kLongestMs = 600000;

bool IsEmpty(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") empty = false;
    } while (empty && FindNextFileA(search, &found));
    FindClose(search);
    return empty;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    const std::string folder = argv[1];
    HANDLE watched = CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (watched == INVALID_HANDLE_VALUE) return 1;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD changes[1024];  // DWORD-aligned, as the call requires
    auto watch = [&] {
        ResetEvent(overlapped.hEvent);
        return ReadDirectoryChangesW(watched, changes, sizeof changes, TRUE, kChanges, nullptr, &overlapped,
                                     nullptr) != FALSE;
    };
    if (!overlapped.hEvent || !watch()) return 1;
    HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    const DWORD started = GetTickCount();
    while (GetTickCount() - started < kLongestMs && !IsEmpty(folder)) {
        if (WaitForSingleObject(overlapped.hEvent, kLookMs) != WAIT_OBJECT_0) continue;
        DWORD bytes = 0;
        if (!GetOverlappedResult(watched, &overlapped, &bytes, FALSE) || !watch()) break;
    }
    CancelIo(watched);
    CloseHandle(watched);
    CloseHandle(overlapped.hEvent);
    return 0;
}
