#include "http_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RequestHeadEnd, FindsTheBlankLine) {
    struct Case {
        std::string received;
        std::size_t end;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"GET / HTTP/1.1\r\nHost: x\r\n", 0},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r", 0},
        {"GET / HTTP/1.1\r\n\r\n", 18},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\nbody\r\n\r\n", 27},
        {"GET / HTTP/1.0\n\n", 16},
        {"GET / HTTP/1.0\n\nmore\r\n\r\n", 16},
    };
    for (const Case& c : cases) EXPECT_EQ(RequestHeadEnd(c.received), c.end) << c.received;
}

TEST(PlanRequest, RequestLines) {
    struct Case {
        std::string head;
        int status;
        bool headOnly;
        std::vector<std::string> candidates;
    };
    const std::vector<Case> cases = {
        {"GET /win11.html HTTP/1.1\r\nHost: 127.0.0.1:8088\r\n\r\n", 200, false, {"win11.html"}},
        {"HEAD /win11.html HTTP/1.0\r\n\r\n", 200, true, {"win11.html"}},
        {"GET / HTTP/1.1\n\n", 200, false, {"index.html", "win11.html"}},
        {"GET /../win.ini HTTP/1.1\r\n\r\n", 403, false, {}},
        {"HEAD /%2e%2e/ HTTP/1.1\r\n\r\n", 403, true, {}},
        {"POST /win11.html HTTP/1.1\r\n\r\n", 405, false, {}},
        {"DELETE /win11.html HTTP/1.1\r\n\r\n", 405, false, {}},
        {"get /win11.html HTTP/1.1\r\n\r\n", 405, false, {}},  // methods are case-sensitive
        {"GET /win11.html HTTP/2.0\r\n\r\n", 400, false, {}},
        {"GET /win11.html\r\n\r\n", 400, false, {}},  // HTTP/0.9
        {"GET  /win11.html HTTP/1.1\r\n\r\n", 400, false, {}},
        {"GET /win11.html HTTP/1.1 x\r\n\r\n", 400, false, {}},
        {"G(T /win11.html HTTP/1.1\r\n\r\n", 400, false, {}},
        {"\r\n\r\n", 400, false, {}},
    };
    for (const Case& c : cases) {
        RequestPlan plan = PlanRequest(c.head);
        EXPECT_EQ(plan.status, c.status) << c.head;
        EXPECT_EQ(plan.headOnly, c.headOnly) << c.head;
        EXPECT_EQ(plan.candidates, c.candidates) << c.head;
        if (c.status != 200) {
            EXPECT_FALSE(plan.detail.empty()) << c.head;
        }
    }
}

TEST(ContentTypeFor, ByExtension) {
    struct Case {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"win11.html", "text/html; charset=utf-8"},
        {"docs/INDEX.HTM", "text/html; charset=utf-8"},
        {"css/site.css", "text/css; charset=utf-8"},
        {"app.js", "text/javascript; charset=utf-8"},
        {"data.json", "application/json"},
        {"readme.txt", "text/plain; charset=utf-8"},
        {"logo.PNG", "image/png"},
        {"logo.svg", "image/svg+xml"},
        {"favicon.ico", "image/x-icon"},
        {"archive.zip", "application/octet-stream"},
        {"Makefile", "application/octet-stream"},
        {"v1.2/readme", "application/octet-stream"},  // the dot is in a folder name
        {"page.html.bak", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_STREQ(ContentTypeFor(c.path), c.type) << c.path;
}

TEST(ResponseHead, LengthCloseAndAllow) {
    std::string ok = ResponseHead(200, "image/png", 1234);
    EXPECT_EQ(ok.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(ok.find("\r\nContent-Type: image/png\r\n"), std::string::npos);
    EXPECT_NE(ok.find("\r\nContent-Length: 1234\r\n"), std::string::npos);
    EXPECT_NE(ok.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_EQ(ok.find("Allow:"), std::string::npos);
    EXPECT_EQ(RequestHeadEnd(ok), ok.size());  // the head ends with exactly one blank line

    std::string big = ResponseHead(200, "application/octet-stream", 5000000000ULL);
    EXPECT_NE(big.find("\r\nContent-Length: 5000000000\r\n"), std::string::npos);

    std::string refused = ResponseHead(405, "text/html; charset=utf-8", 10);
    EXPECT_EQ(refused.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u);
    EXPECT_NE(refused.find("\r\nAllow: GET, HEAD\r\n"), std::string::npos);
}

TEST(ErrorPage, EscapesWhatTheClientSent) {
    std::string page = ErrorPage(404, "No <such> file.", "/<script>alert(\"x\")</script>&\x01");
    EXPECT_NE(page.find("404 Not Found"), std::string::npos);
    EXPECT_NE(page.find("No &lt;such&gt; file."), std::string::npos);
    EXPECT_NE(page.find("/&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;?"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
}

TEST(PrintableText, MasksAndCuts) {
    EXPECT_EQ(PrintableText("/a\x1b[2Jb\xE7\xA4\xBA", 100), "/a?[2Jb???");
    EXPECT_EQ(PrintableText("/abcdef", 3), "/ab");
    EXPECT_EQ(PrintableText("", 3), "");
}

}  // namespace
