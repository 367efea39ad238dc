// The sample web application's local server: serves the folder "www" beside
// this program on http://127.0.0.1:8088/, to this computer only. The request
// decisions live in the portable core; this file only moves bytes.
//
// "sample_server.exe /stop" (what stop.bat runs) asks a running server to end
// and waits until it has: an uninstaller can remove the installation only
// once no program runs from it. The request goes through a named event of the
// user's session, not over HTTP, so that no web page can stop the server.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "http_message.h"
#include "request_path.h"

namespace {

const unsigned short kPort = 8088;
const DWORD kReceiveTimeoutMs = 5000;
const DWORD kSendTimeoutMs = 10000;
// A browser opens a few connections at once, some of them idle; a few
// threads keep an idle one from holding up the page.
const LONG kMaxConnections = 8;

// Named in the session's own namespace; the port is part of the names so
// that they stand for "the server on this port".
const char kStopEventName[] = "Local\\SampleWebAppServer.8088.Stop";
const char kRunningMutexName[] = "Local\\SampleWebAppServer.8088.Running";
const DWORD kStopWaitMs = 15000;

// The served folder with a trailing backslash. Wide, because request paths
// arrive as UTF-8 and the folder may hold characters of any code page.
std::wstring g_wwwFolder;
CRITICAL_SECTION g_logLock;
volatile LONG g_activeConnections = 0;

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &wide[0], count);
    return wide;
}

// Writes to the console window as it is, or in its code page when redirected.
void PrintWide(const std::wstring& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    int count = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (count <= 0) return;
    std::string bytes(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &bytes[0], count, nullptr, nullptr);
    std::fputs(bytes.c_str(), stdout);
    std::fflush(stdout);
}

void LogLine(const std::string& line) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u ", now.wHour, now.wMinute, now.wSecond);
    EnterCriticalSection(&g_logLock);
    std::fputs(stamp, stdout);
    std::fputs(line.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    LeaveCriticalSection(&g_logLock);
}

std::wstring FindWwwFolder() {
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return std::wstring();
    path.resize(length);
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::wstring();
    return path.substr(0, slash + 1) + L"www\\";
}

bool SendAll(SOCKET client, const char* data, size_t size) {
    while (size > 0) {
        int chunk = size > 65536 ? 65536 : static_cast<int>(size);
        int sent = send(client, data, chunk, 0);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

void SendError(SOCKET client, int status, const std::string& detail, const std::string& target, bool headOnly) {
    std::string page = ErrorPage(status, detail, target);
    std::string response = ResponseHead(status, "text/html; charset=utf-8", page.size());
    if (!headOnly) response += page;
    SendAll(client, response.data(), response.size());
}

// Opens a regular file below the served folder; INVALID_HANDLE_VALUE for
// anything else (missing, a folder, a device).
HANDLE OpenServedFile(const std::string& relativePath, unsigned long long* size) {
    std::wstring name = Widen(relativePath);
    if (name.empty()) return INVALID_HANDLE_VALUE;
    for (wchar_t& c : name) {
        if (c == L'/') c = L'\\';
    }
    std::wstring full = g_wwwFolder + name;
    if (full.size() >= MAX_PATH) return INVALID_HANDLE_VALUE;
    DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    LARGE_INTEGER length;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    *size = static_cast<unsigned long long>(length.QuadPart);
    return file;
}

// Answers one request and returns the status sent (0 when nothing was).
int Answer(SOCKET client, std::string* request) {
    std::string received;
    char buffer[4096];
    size_t headEnd = 0;
    while ((headEnd = RequestHeadEnd(received)) == 0) {
        if (received.size() >= kMaxRequestHeadBytes) {
            SendError(client, 400, "The request head is larger than 8 KiB.", std::string(), false);
            *request = "(request head over 8 KiB)";
            return 400;
        }
        size_t room = kMaxRequestHeadBytes - received.size();
        int count = recv(client, buffer, static_cast<int>(room < sizeof buffer ? room : sizeof buffer), 0);
        if (count <= 0) return 0;  // closed, or silent until the timeout
        received.append(buffer, static_cast<size_t>(count));
    }

    RequestPlan plan = PlanRequest(received.substr(0, headEnd));
    *request = PrintableText(plan.method, 16) + " " + PrintableText(plan.target, 120);
    if (plan.status != 200) {
        SendError(client, plan.status, plan.detail, plan.target, plan.headOnly);
        return plan.status;
    }
    unsigned long long size = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string served;
    for (const std::string& candidate : plan.candidates) {
        file = OpenServedFile(candidate, &size);
        if (file != INVALID_HANDLE_VALUE) {
            served = candidate;
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        SendError(client, 404, "There is no such file here.", plan.target, plan.headOnly);
        return 404;
    }

    std::string head = ResponseHead(200, ContentTypeFor(served), size);
    bool ok = SendAll(client, head.data(), head.size());
    unsigned long long left = plan.headOnly ? 0 : size;
    while (ok && left > 0) {
        DWORD read = 0;
        DWORD want = left < sizeof buffer ? static_cast<DWORD>(left) : static_cast<DWORD>(sizeof buffer);
        if (!ReadFile(file, buffer, want, &read, nullptr) || read == 0) break;  // cut short: the client sees it
        ok = SendAll(client, buffer, read);
        left -= read;
    }
    CloseHandle(file);
    return 200;
}

DWORD WINAPI ServeConnection(LPVOID parameter) {
    SOCKET client = reinterpret_cast<SOCKET>(parameter);
    DWORD receiveTimeout = kReceiveTimeoutMs;
    DWORD sendTimeout = kSendTimeoutMs;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveTimeout), sizeof receiveTimeout);
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout), sizeof sendTimeout);

    std::string request;
    int status = Answer(client, &request);
    if (status != 0) LogLine(std::to_string(status) + "  " + request);

    // Close gently: stop sending, then let the client read to the end before
    // the socket goes, so that the response is not cut off by a reset.
    shutdown(client, SD_SEND);
    DWORD drainTimeout = 1000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&drainTimeout), sizeof drainTimeout);
    char sink[512];
    for (int i = 0; i < 64 && recv(client, sink, sizeof sink, 0) > 0; ++i) {
    }
    closesocket(client);
    InterlockedDecrement(&g_activeConnections);
    return 0;
}

// A kernel object handle, closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Held for the server's whole life: the running mutex, owned by the main
// thread, is abandoned when the process ends, which is what a stopper waits
// for; the stop event is what it sets.
HANDLE g_runningMutex = nullptr;
HANDLE g_stopEvent = nullptr;

// Ends the process once the stop event is set.
DWORD WINAPI WaitForStop(LPVOID) {
    if (WaitForSingleObject(g_stopEvent, INFINITE) == WAIT_OBJECT_0) {
        LogLine("Stop requested: the server ends.");
        ExitProcess(0);
    }
    return 0;
}

// Takes the names for the server's lifetime; false when another process
// already holds them (a server is running, or is starting).
bool ClaimStopNames() {
    const BOOL kOwned = TRUE;
    g_runningMutex = CreateMutexA(nullptr, kOwned, kRunningMutexName);
    if (g_runningMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return false;
    const BOOL kAutoReset = FALSE;
    const BOOL kInitiallyClear = FALSE;
    g_stopEvent = CreateEventA(nullptr, kAutoReset, kInitiallyClear, kStopEventName);
    if (g_stopEvent == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return false;
    Handle watcher(CreateThread(nullptr, 0, WaitForStop, nullptr, 0, nullptr));
    return watcher.get() != nullptr;
}

// "/stop": 0 when the server has ended (or none ran), 1 when it did not end
// in time.
int StopRunningServer() {
    Handle running(OpenMutexA(SYNCHRONIZE, FALSE, kRunningMutexName));
    Handle stopEvent(OpenEventA(EVENT_MODIFY_STATE, FALSE, kStopEventName));
    if (running.get() == nullptr || stopEvent.get() == nullptr) {
        std::printf("The sample server is not running.\n");
        return 0;
    }
    SetEvent(stopEvent.get());
    DWORD waited = WaitForSingleObject(running.get(), kStopWaitMs);
    if (waited == WAIT_ABANDONED || waited == WAIT_OBJECT_0) {
        std::printf("The sample server has stopped.\n");
        return 0;
    }
    std::printf("The sample server did not stop within %lu seconds.\n", kStopWaitMs / 1000);
    return 1;
}

bool IsStopArgument(const char* argument) { return lstrcmpiA(argument, "/stop") == 0; }

bool ServerIsRunning() {
    Handle running(OpenMutexA(SYNCHRONIZE, FALSE, kRunningMutexName));
    return running.get() != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && IsStopArgument(argv[1])) return StopRunningServer();
    // Opened again while it runs (the launcher started twice): nothing to do,
    // and a success lets this start's window close instead of waiting for a
    // key, where it would keep the installation folder in use.
    if (ServerIsRunning()) {
        std::printf("The sample server is already running.\n");
        return 0;
    }
    InitializeCriticalSection(&g_logLock);
    std::printf("Sample web application server\n");

    g_wwwFolder = FindWwwFolder();
    DWORD attributes = g_wwwFolder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(g_wwwFolder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        PrintWide(L"No folder \"www\" beside the program: " + g_wwwFolder + L"\n");
        return 1;
    }

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::printf("Winsock did not start.\n");
        return 1;
    }
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        std::printf("No socket: error %d\n", WSAGetLastError());
        return 1;
    }
    // Nobody else may bind the same port while this server holds it.
    BOOL exclusive = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);

    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this computer only, never all interfaces
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (error == WSAEADDRINUSE)
            std::printf("Port %u is in use: is the server running already?\n", kPort);
        else
            std::printf("Cannot listen on 127.0.0.1:%u: error %d\n", kPort, error);
        closesocket(listener);
        return 1;
    }
    if (listen(listener, SOMAXCONN) == SOCKET_ERROR) {
        std::printf("Cannot listen: error %d\n", WSAGetLastError());
        closesocket(listener);
        return 1;
    }

    if (!ClaimStopNames()) {
        std::printf("Another sample server is running or starting.\n");
        closesocket(listener);
        return 1;
    }

    PrintWide(L"Serving " + g_wwwFolder + L"\n");
    std::printf("on http://127.0.0.1:%u/ (this computer only).\n", kPort);
    std::printf("Close this window, or run stop.bat, to stop the server.\n\n");
    std::fflush(stdout);

    int failures = 0;
    for (;;) {
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            if (++failures > 100) {
                std::printf("accept keeps failing: error %d\n", WSAGetLastError());
                return 1;
            }
            Sleep(50);
            continue;
        }
        failures = 0;
        if (InterlockedIncrement(&g_activeConnections) > kMaxConnections) {
            SendError(client, 503, "Too many connections at once.", std::string(), false);
            closesocket(client);
            InterlockedDecrement(&g_activeConnections);
            continue;
        }
        HANDLE thread = CreateThread(nullptr, 64 * 1024, ServeConnection, reinterpret_cast<LPVOID>(client),
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread == nullptr) {
            closesocket(client);
            InterlockedDecrement(&g_activeConnections);
            continue;
        }
        CloseHandle(thread);
    }
}
