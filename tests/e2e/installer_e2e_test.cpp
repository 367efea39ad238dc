// The whole life of an installation under Wine: the sample installer
// (samples/installer, built with makensis) runs silently, the installed
// launcher brings up the sample server and the page is fetched from it, the
// server is stopped with stop.bat as docs/packaging.md tells users, and the
// installed uninstaller removes what the installer's manifest names. This
// test runs in a throwaway copy of the test prefix (tests/wine/with-own-prefix),
// since the installation goes to Program Files, ProgramData and the common
// desktop. Texts are code page 936 bytes.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "message_boxes.h"
#include "page_proof.h"
#include "platform.h"
#include "uninstall_fixture.h"
#include "uninstall_texts.h"

using namespace testsupport;
using namespace uninstalltest;

namespace {

const char kAppFolderName[] = "\xCA\xBE\xC0\xFD \xD3\xA6\xD3\xC3";  // 示例 应用
const char kAppName[] = "\xCA\xBE\xC0\xFD\xD3\xA6\xD3\xC3";         // 示例应用
const char kNeighbourName[] = "\xC1\xDA\xBE\xD3";                   // 邻居
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SampleWebApp";
const char kStartPage[] = "/win11.html";
// The case's own requests for the page: the server serves the same file and
// logs the query, so the page without one is a browser's request.
const char kStartPageAsked[] = "/win11.html?from=test";
const char kStartPageAddress[] = "http://127.0.0.1:8088/win11.html";
// What the system answers a start of a program that asks for an
// administrator from a console that is not elevated; older headers lack it.
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED
const char kNeedsElevation[] =
    "the sample installer asks for an administrator, and this console is not elevated (error 740): "
    "run the kit from an elevated console for the installer's cases";
const unsigned short kServerPort = 8088;
constexpr DWORD kInstallTimeoutMs = 120000;
constexpr DWORD kServerTimeoutMs = kHungMs;
constexpr DWORD kHttpTimeoutMs = 5000;

std::string ShellFolder(int csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::string();
    return path;
}

// Where the installer puts things, from the system's own folders.
struct Layout {
    std::string programFolder, dataFolder, shortcut;
    std::string launcher, uninstaller, stopScript;
    std::string neighbourFolder, neighbourFile;
};

Layout InstalledLayout() {
    Layout at;
    at.programFolder = JoinPath(ShellFolder(CSIDL_PROGRAM_FILES), kAppFolderName);
    at.dataFolder = JoinPath(ShellFolder(CSIDL_COMMON_APPDATA), kAppFolderName);
    at.shortcut = JoinPath(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY), std::string(kAppName) + ".lnk");
    at.launcher = JoinPath(at.programFolder, std::string(kAppName) + ".exe");
    at.uninstaller = JoinPath(at.programFolder, "uninstaller.exe");
    at.stopScript = JoinPath(at.programFolder, "stop.bat");
    at.neighbourFolder = JoinPath(ShellFolder(CSIDL_PROGRAM_FILES), std::string(kNeighbourName) + " " +
                                                                         "\xD3\xA6\xD3\xC3");  // 邻居 应用
    at.neighbourFile = JoinPath(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY), std::string(kNeighbourName) + ".txt");
    return at;
}

// Every file the installer writes.
std::vector<std::string> InstalledFiles(const Layout& at) {
    std::vector<std::string> files = {at.launcher, at.uninstaller, at.stopScript, at.shortcut,
                                      JoinPath(at.dataFolder, "settings.ini")};
    for (const char* name : {"Uninstall.dat", "start.bat", "sample_server.exe", "www\\win11.html",
                             "www\\favicon.svg"}) {
        files.push_back(JoinPath(at.programFolder, name));
    }
    return files;
}

class Socket {
public:
    Socket() : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Socket() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return socket_; }

private:
    SOCKET socket_;
};

struct HttpResponse {
    int status = 0;  // 0: nothing answered
    std::string body;
};

// Connects `connection` to the server's port on the loopback address.
bool ConnectToServerPort(const Socket& connection) {
    if (connection.get() == INVALID_SOCKET) return false;
    DWORD timeout = kHttpTimeoutMs;
    setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kServerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A GET from the sample server on the loopback address.
HttpResponse HttpGet(const std::string& target) {
    HttpResponse response;
    Socket connection;
    if (!ConnectToServerPort(connection)) return response;
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8088\r\nConnection: close\r\n\r\n";
    if (send(connection.get(), request.data(), static_cast<int>(request.size()), 0) <= 0) return response;
    std::string received;
    char buffer[4096];
    int count = 0;
    while ((count = recv(connection.get(), buffer, sizeof buffer, 0)) > 0) received.append(buffer, count);
    size_t headEnd = received.find("\r\n\r\n");
    if (received.compare(0, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos) return response;
    response.status = std::atoi(received.c_str() + 9);
    response.body = received.substr(headEnd + 4);
    return response;
}

// Who holds `port` for listening, on any IPv4 address: "<image> (process
// <id>)" for the first listener found, empty for none. Windows only: Wine's
// table names no owners reliably, and under Wine the test has a network of
// its own where the machine lets it (tests/wine/with-own-network).
std::string ListenerOf(unsigned short port) {
    std::vector<char> buffer;
    ULONG size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the two calls.
    for (int attempt = 0; attempt < 3 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        result = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET,
                                     TCP_TABLE_OWNER_PID_LISTENER, 0);
    }
    if (result != NO_ERROR) return std::string();
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
        const std::string image = ImageOf(row.dwOwningPid);
        return (image.empty() ? std::string("a program") : image) + " (process " +
               std::to_string(row.dwOwningPid) + ")";
    }
    return std::string();
}

// What the message that the port is taken adds: on Windows, who holds it.
std::string PortTakenBy() {
    if (WineMajorVersion() != 0) return " (this run shares the machine's ports: see tests/wine/with-own-network)";
    const std::string holder = ListenerOf(kServerPort);
    return holder.empty() ? std::string() : ", held by " + holder;
}

bool ServerAnswers() { return HttpGet(kStartPageAsked).status == 200; }

// The text of the sample server's console window, where it logs each request
// ("<time> 200  GET /win11.html HTTP/1.1"); Windows only: the console is
// read by attaching to it for a moment.
std::string ServerConsoleText() {
    const std::vector<DWORD> servers = FindProcesses("sample_server.exe");
    if (servers.empty()) return std::string();
    std::string text;
    FreeConsole();
    if (AttachConsole(servers[0])) {
        HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
            const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwCursorPosition.Y + 1);
            text.resize(cells);
            DWORD read = 0;
            const COORD origin = {0, 0};
            ReadConsoleOutputCharacterA(screen, &text[0], cells, origin, &read);
            text.resize(read);
        }
        if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
        FreeConsole();
    }
    AttachConsole(ATTACH_PARENT_PROCESS);
    return text;
}

// That the installed launcher's page reached a browser: the recording
// browser's log names it (Wine, or the kit's handler where it is the user's
// choice), or, on Windows, the server logged a request for the page that
// was not the case's own.
bool PageReachedABrowser(std::string* seen) {
    for (const BrowserVisit& visit : ReadBrowserVisits()) {
        if (visit.address == kStartPageAddress) return true;
    }
    if (WineMajorVersion() != 0) return false;
    *seen = ServerConsoleText();
    return seen->find(std::string("GET ") + kStartPage + " ") != std::string::npos;
}
// Nothing accepts a connection on the port, whatever it would answer.
bool NothingListens() {
    Socket connection;
    return !ConnectToServerPort(connection);
}
bool NoServerRunning() { return FindProcesses("sample_server.exe").empty() && NothingListens(); }

// A value of the installer's uninstall entry; `found` tells whether it exists.
std::string UninstallEntryValue(const char* name, bool* found) {
    *found = false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "";
    char value[2048] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    *found = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return *found ? std::string(value) : std::string();
}

bool UninstallEntryExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

class InstallerTest : public CheckedUninstallerTest {
protected:
    void SetUp() override {
        CheckedUninstallerTest::SetUp();
        WSADATA wsa;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
        // Another server on the port would answer in place of the installed one.
        ASSERT_TRUE(NothingListens()) << "something already answers on 127.0.0.1:8088" << PortTakenBy();
        at_ = InstalledLayout();
        ASSERT_FALSE(at_.programFolder.empty());
        ASSERT_TRUE(ClearBrowserLog());

        // The installer first: where the system refuses to start it, nothing
        // of the case is made.
        Process installer;
        if (!installer.Start(Quoted(BinPath("sample-app-setup.exe")) + " /S")) {
            const DWORD error = GetLastError();
            if (error == kElevationRequired) GTEST_SKIP() << kNeedsElevation;
            FAIL() << "the installer could not be started (error " << error << ")";
        }
        const bool ended = installer.Wait(kInstallTimeoutMs);
        if (!ended) installer.Kill();
        ASSERT_TRUE(ended) << "the installer did not end";
        ASSERT_EQ(installer.exitCode(), 0u) << "the installer failed";
        CreateDirectoryA(at_.neighbourFolder.c_str(), nullptr);
        ASSERT_TRUE(WriteBytes(JoinPath(at_.neighbourFolder, "keep.txt"), "stays"));
        ASSERT_TRUE(WriteBytes(at_.neighbourFile, "stays"));
        // Wine's shell hands each new shortcut to winemenubuilder.exe, which
        // starts in the installer's current folder (the program folder) and
        // keeps it for a while after the installer has ended: the uninstall
        // check rightly finds the folder in use until it has gone.
        ASSERT_TRUE(WaitUntil([] { return FindProcesses("winemenubuilder.exe").empty(); }, kHungMs));
    }

    void TearDown() override {
        for (DWORD id : FindProcesses("sample_server.exe")) KillProcess(id);
        WSACleanup();
    }

    // Starts the installed launcher as the desktop shortcut does, and waits
    // for the server it brings up.
    void StartApplication() {
        RunResult launched = RunAndWait(Quoted(at_.launcher), kServerTimeoutMs);
        EXPECT_TRUE(launched.ended) << "the launcher did not end";
        ASSERT_TRUE(WaitUntil(ServerAnswers, kServerTimeoutMs, 100)) << "the sample server never answered";
    }

    // What docs/packaging.md tells users: run stop.bat in the installation
    // folder (the server's window closes with the server).
    void StopServerAsTheGuideSays() {
        RunResult stopped = RunAndWait(Quoted(at_.stopScript), kServerTimeoutMs);
        ASSERT_TRUE(stopped.ended) << "stop.bat did not end";
        EXPECT_EQ(stopped.exitCode, 0u);
        ASSERT_TRUE(WaitUntil(NoServerRunning, kServerTimeoutMs, 100)) << "the server still runs";
    }

    void ExpectTheInstallationGone() {
        EXPECT_FALSE(Exists(at_.programFolder));
        EXPECT_FALSE(Exists(at_.dataFolder));
        EXPECT_FALSE(Exists(at_.shortcut));
        ExpectNeighboursIntact();
    }

    void ExpectNeighboursIntact() {
        EXPECT_TRUE(Exists(JoinPath(at_.neighbourFolder, "keep.txt")));
        EXPECT_TRUE(Exists(at_.neighbourFile));
    }

    Layout at_;
};

TEST_F(InstallerTest, InstallsRunsStopsAndUninstallsTheSampleApplication) {
    for (const std::string& file : InstalledFiles(at_)) EXPECT_TRUE(Exists(file)) << ToHex(file);
    // The manifest: four full paths in code page 936, each line ending in CR LF.
    Bytes manifest;
    ASSERT_TRUE(ReadBytes(JoinPath(at_.programFolder, kManifestFileName), &manifest));
    EXPECT_EQ(ToHex(manifest), ToHex(at_.programFolder + "\r\n" + at_.dataFolder + "\r\n" + at_.shortcut +
                                     "\r\n" + kAppName + ".exe\r\n"));
    // The uninstall entry: the quoted uninstaller, no arguments, no quiet form.
    bool found = false;
    EXPECT_EQ(UninstallEntryValue("UninstallString", &found), Quoted(at_.uninstaller));
    EXPECT_TRUE(found);
    UninstallEntryValue("QuietUninstallString", &found);
    EXPECT_FALSE(found);
    // The packager's check, right after the install: every line accepted,
    // each shown as its bytes, and nothing in the way.
    CheckRun check = RunUninstallCheck(at_.programFolder, StartOptions());
    EXPECT_EQ(check.exitCode, static_cast<DWORD>(kExitSuccess)) << check.output;
    for (const std::string& line : {at_.programFolder, at_.dataFolder, at_.shortcut}) {
        EXPECT_NE(check.output.find("[" + line + "]"), std::string::npos) << ToHex(line) << "\n" << check.output;
    }

    StartApplication();
    HttpResponse page = HttpGet(kStartPageAsked);
    Bytes installedPage;
    ASSERT_TRUE(ReadBytes(JoinPath(at_.programFolder, "www\\win11.html"), &installedPage));
    EXPECT_EQ(page.body, installedPage);
    std::string serverSaw;
    EXPECT_TRUE(WaitUntil([&] { return PageReachedABrowser(&serverSaw); }, kHungMs, 250))
        << "the start page reached no browser; the server logged:\n" << serverSaw;
    // Opened a second time, as users do. That start's server finds the first
    // one running and ends at once with success, so start.bat does not keep
    // its window waiting for a key, and the installation folder in use.
    StartApplication();
    RunResult again = RunAndWait(Quoted(JoinPath(at_.programFolder, "sample_server.exe")), kServerTimeoutMs);
    EXPECT_TRUE(again.ended) << "a second server did not end";
    EXPECT_EQ(again.exitCode, 0u);

    StopServerAsTheGuideSays();
    std::vector<Box> boxes = Run(Quoted(at_.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox(kAppName), kDoneBox}));
    ExpectTheInstallationGone();
    // The manifest cannot name the registry entry: it stays (see the guide).
    EXPECT_TRUE(UninstallEntryExists());
    ExpectCopyRemovedItself();
    if (ScriptHostRunsScripts()) {
        EXPECT_TRUE(WaitUntil([] { return !Exists(CopyPath()); }, kHungMs)) << "the copy is still there";
    }
}

TEST_F(InstallerTest, UninstallWhileTheServerRunsRemovesNothingAndSaysSo) {
    StartApplication();
    // The check names what will stop the uninstall: the program folder
    // itself, the running server's current folder, which its walk meets
    // before the server's file.
    CheckRun check = RunUninstallCheck(at_.programFolder, StartOptions());
    EXPECT_EQ(check.exitCode, static_cast<DWORD>(kExitFailure)) << check.output;
    EXPECT_NE(check.output.find("stops the uninstall: [" + at_.programFolder + "], "), std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("the current folder of a running program"), std::string::npos) << check.output;
    std::vector<Box> boxes = Run(Quoted(at_.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox(kAppName), kFailedBox}));
    for (const std::string& file : InstalledFiles(at_)) EXPECT_TRUE(Exists(file)) << ToHex(file);
    ExpectNeighboursIntact();
    EXPECT_TRUE(ServerAnswers());

    // As the guide says: stop the server, then uninstall again.
    StopServerAsTheGuideSays();
    DeleteFileA(kShellOpenLog);
    boxes = Run(Quoted(at_.uninstaller), {BoxAction::kOk});
    EXPECT_EQ(boxes, (std::vector<Box>{AskBox(kAppName), kDoneBox}));
    ExpectTheInstallationGone();
}

// A silent install's /D= naming a folder code page 936 cannot spell (한글):
// its manifest could not name it, so the installer writes nothing at all.
TEST(InstallerFolderTest, SilentInstallIntoAFolderCodePage936CannotSpellWritesNothing) {
    const Layout at = InstalledLayout();
    ASSERT_FALSE(Exists(at.dataFolder)) << "an earlier case left the installation";
    ASSERT_FALSE(Exists(at.shortcut)) << "an earlier case left the installation";
    const std::wstring folder = L"C:\\winapps-tests\\\xD55C\xAE00";
    std::wstring installer = Widened(BinPath("sample-app-setup.exe"));
    ASSERT_FALSE(installer.empty());
    std::wstring command = L"\"" + installer + L"\" /S /D=" + folder;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        const DWORD error = GetLastError();
        if (error == kElevationRequired) GTEST_SKIP() << kNeedsElevation;
        FAIL() << "the installer could not be started (error " << error << ")";
    }
    bool ended = WaitForSingleObject(process.hProcess, kInstallTimeoutMs) == WAIT_OBJECT_0;
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    const bool folderMade = GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool dataMade = Exists(at.dataFolder), shortcutMade = Exists(at.shortcut);
    // What a faulty installer wrote goes again, so later cases start clean.
    std::wstring from = folder + L'\0';  // a list of names, ended by an empty one
    SHFILEOPSTRUCTW removal = {};
    removal.wFunc = FO_DELETE;
    removal.pFrom = from.c_str();
    removal.fFlags = FOF_NO_UI;
    if (folderMade) SHFileOperationW(&removal);
    if (dataMade) RemoveTree(at.dataFolder);
    if (shortcutMade) DeleteFileA(at.shortcut.c_str());

    ASSERT_TRUE(ended) << "the installer did not end";
    EXPECT_NE(exitCode, 0u);
    EXPECT_FALSE(folderMade);
    EXPECT_FALSE(dataMade);
    EXPECT_FALSE(shortcutMade);
}

}  // namespace
