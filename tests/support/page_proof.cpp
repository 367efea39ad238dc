// Before windows.h, which would bring the older sockets header.
#include <winsock2.h>

#include "page_proof.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "fixture.h"
#include "platform.h"

namespace testsupport {

namespace {

const std::string kBrowserLog = JoinPath(kTestsRoot, "browser.log");
const std::string kLauncherCalls = JoinPath(kTestsRoot, "launcher-calls.log");
constexpr unsigned short kPagePort = 8088;
// After the first sign of a visit: a second one would show by then.
constexpr DWORD kSecondVisitMs = 500;
constexpr long kAcceptStepUs = 100000;
constexpr DWORD kRequestTimeoutMs = 5000;

// "<ms> [<folder>] <rest>": the folder in brackets, which may hold spaces.
bool CutRecord(const std::string& line, long long* ms, std::string* folder, std::string* rest) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    *ms = std::atoll(line.substr(0, space).c_str());
    const size_t open = space + 1;
    if (line.compare(open, 1, "[") != 0) return false;
    const size_t close = line.find("] ", open);
    if (close == std::string::npos) return false;
    *folder = line.substr(open + 1, close - open - 1);
    *rest = line.substr(close + 2);
    return true;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

}  // namespace

std::vector<BrowserVisit> ReadBrowserVisits() {
    std::vector<BrowserVisit> visits;
    Bytes bytes;
    if (!ReadBytes(kBrowserLog, &bytes)) return visits;
    for (const std::string& line : SplitLines(bytes, "\n")) {
        BrowserVisit visit;
        std::string rest;
        if (!CutRecord(line, &visit.ms, &visit.folder, &rest)) continue;
        visit.address = rest;
        visits.push_back(visit);
    }
    return visits;
}

bool ClearBrowserLog() { return RemoveTree(kBrowserLog); }

bool IsRecordedFolder(const std::string& recorded, const std::string& folder) {
    return lstrcmpiA(WithoutTrailingSlash(recorded).c_str(), WithoutTrailingSlash(folder).c_str()) == 0;
}

std::vector<LauncherCall> ReadLauncherCalls() {
    std::vector<LauncherCall> calls;
    Bytes bytes;
    if (!ReadBytes(kLauncherCalls, &bytes)) return calls;
    for (const std::string& line : SplitLines(bytes, "\r\n")) {
        // "<ms> <function> <mask> [<folder>] <file>"
        LauncherCall call;
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        const size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
        if (third == std::string::npos) continue;
        call.function = line.substr(first + 1, second - first - 1);
        call.mask = line.substr(second + 1, third - second - 1);
        if (!CutRecord(line.substr(0, first) + line.substr(third), &call.ms, &call.folder, &call.file)) continue;
        calls.push_back(call);
    }
    return calls;
}

bool ClearLauncherCalls() { return RemoveTree(kLauncherCalls); }

std::string AddressPath(const std::string& address) {
    const size_t scheme = address.find("://");
    const size_t path = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return path == std::string::npos ? "/" : address.substr(path);
}

// ---- The page server --------------------------------------------------------

struct PageServer::State {
    std::string whyNot;
    SOCKET listener = INVALID_SOCKET;
    std::atomic<bool> stop{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<std::pair<long long, std::string>> requests;  // time, path
    bool winsock = false;
};

namespace {

// Reads the request line of one connection and answers it with a page that
// closes its own window (a browser lets a script close a tab opened for one
// address), so the cases leave no windows behind.
void Answer(SOCKET connection, PageServer::State* state) {
    DWORD timeout = kRequestTimeoutMs;
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string request;
    char buffer[2048];
    int count = 0;
    while (request.find("\r\n\r\n") == std::string::npos &&
           (count = recv(connection, buffer, sizeof buffer, 0)) > 0) {
        request.append(buffer, static_cast<size_t>(count));
    }
    const size_t methodEnd = request.find(' ');
    const size_t pathEnd = methodEnd == std::string::npos ? methodEnd : request.find(' ', methodEnd + 1);
    if (pathEnd != std::string::npos) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->requests.emplace_back(EpochMs(), request.substr(methodEnd + 1, pathEnd - methodEnd - 1));
    }
    const std::string body =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>winapps test page</title></head>"
        "<body><script>window.close();</script></body></html>";
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    send(connection, response.data(), static_cast<int>(response.size()), 0);
    shutdown(connection, SD_BOTH);
    closesocket(connection);
}

void Serve(PageServer::State* state) {
    while (!state->stop) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(state->listener, &readable);
        timeval step = {0, kAcceptStepUs};
        if (select(0, &readable, nullptr, nullptr, &step) <= 0) continue;
        SOCKET connection = accept(state->listener, nullptr, nullptr);
        if (connection != INVALID_SOCKET) Answer(connection, state);
    }
}

}  // namespace

PageServer::PageServer() : state_(std::make_shared<State>()) {
    if (WineMajorVersion() != 0) {
        state_->whyNot = "under Wine the recording browser answers, and the port is the machine's";
        return;
    }
    WSADATA wsa;
    state_->winsock = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    if (!state_->winsock) {
        state_->whyNot = "Windows sockets could not be started";
        return;
    }
    state_->listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL exclusive = TRUE;
    setsockopt(state_->listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPagePort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (state_->listener == INVALID_SOCKET ||
        bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(state_->listener, SOMAXCONN) != 0) {
        state_->whyNot = "127.0.0.1:8088 cannot be served here (error " + std::to_string(WSAGetLastError()) +
                         "): another program holds it";
        return;
    }
    State* state = state_.get();
    state_->thread = std::thread([state] { Serve(state); });
}

PageServer::~PageServer() {
    state_->stop = true;
    if (state_->thread.joinable()) state_->thread.join();
    if (state_->listener != INVALID_SOCKET) closesocket(state_->listener);
    if (state_->winsock) WSACleanup();
}

const std::string& PageServer::whyNot() const { return state_->whyNot; }

long long PageServer::FirstRequestFor(const std::string& path) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const auto& request : state_->requests) {
        if (request.second == path) return request.first;
    }
    return 0;
}

PageReached WaitForPage(const std::string& address, const PageServer* server, DWORD timeoutMs) {
    PageReached reached;
    const std::string path = AddressPath(address);
    auto look = [&] {
        reached.visits = 0;
        for (const BrowserVisit& visit : ReadBrowserVisits()) {
            if (visit.address != address) continue;
            if (reached.visits++ == 0) {
                reached.visit = visit;
                reached.byRecorder = true;
                reached.ms = visit.ms;
            }
        }
        if (!reached.byRecorder && server && server->whyNot().empty()) reached.ms = server->FirstRequestFor(path);
        reached.reached = reached.byRecorder || reached.ms != 0;
        return reached.reached;
    };
    if (WaitUntil(look, timeoutMs, 50)) {
        Sleep(kSecondVisitMs);
        look();
    }
    return reached;
}

}  // namespace testsupport
