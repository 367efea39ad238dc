// How a case sees that an address reached a browser, whichever browser the
// user chose (on Windows 10 and 11 the user's choice, not the handler the
// kit writes, opens http addresses):
//  - the recording browser's log, C:\winapps-tests\browser.log, one line a
//    visit, "<epoch ms> [<its current folder>] <address>": under Wine the
//    prefix's browser is tests/wine/record-browser, and where the kit's
//    handler is honoured it is record_browser.exe;
//  - where a real browser answers, its request for the page, which the case
//    serves itself on 127.0.0.1:8088 (PageServer; on Windows only, since
//    under Wine the recorder always answers and the port is the machine's).
// What the launcher handed to the shell, and when, is recorded at the shell
// boundary by its recording build (tests/e2e/launcher_call_recorder.cpp).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct BrowserVisit {
    long long ms = 0;
    std::string folder;  // the recorder's current folder, as it recorded it
    std::string address;
};

// The recording browser's visits, oldest first; none when there is no log.
std::vector<BrowserVisit> ReadBrowserVisits();
bool ClearBrowserLog();

// Whether `recorded`, a folder as the recording browser recorded it, is
// `folder` (compared without case).
bool IsRecordedFolder(const std::string& recorded, const std::string& folder);

// One shell call of a recording launcher build, from
// C:\winapps-tests\launcher-calls.log.
struct LauncherCall {
    long long ms = 0;
    std::string function;  // "ShellExecuteExA" or "ShellExecuteA"
    std::string mask;      // "0x..." or "-"
    std::string folder;    // the working folder handed over ("" for none)
    std::string file;
};

std::vector<LauncherCall> ReadLauncherCalls();
bool ClearLauncherCalls();

// Answers every request on 127.0.0.1:8088 with a page that closes its own
// window, and notes each request's path and time, on a thread of its own.
class PageServer {
public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Empty when it listens; otherwise why not ("Wine: the recorder answers",
    // "the port is taken").
    const std::string& whyNot() const;
    // Time (epoch ms) of the first request for `path` ("/win11.html"), 0 for none.
    long long FirstRequestFor(const std::string& path) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// How an address was seen to reach a browser.
struct PageReached {
    bool reached = false;
    long long ms = 0;      // when the browser had it
    bool byRecorder = false;
    BrowserVisit visit;    // the recorder's, when byRecorder
    size_t visits = 0;     // the recorder's visits of the address
};

// Waits at most `timeoutMs` for `address` to reach a browser: the recorder
// names it, or `server` (may be null) had a request for its path. After the
// first sign it waits a little longer, so that a second visit would show.
PageReached WaitForPage(const std::string& address, const PageServer* server, DWORD timeoutMs);

// The path of an http address ("http://127.0.0.1:8088/win11.html" ->
// "/win11.html").
std::string AddressPath(const std::string& address);

}  // namespace testsupport
