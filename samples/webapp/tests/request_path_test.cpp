#include "request_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TargetCase {
    std::string target;
    int status;
    std::string path;  // only looked at when status is 200
};

std::string Nul() { return std::string(1, '\0'); }

const std::vector<TargetCase> kTargetCases = {
    // Served: plain files, folders, query and fragment cut, escapes decoded once.
    {"/", 200, ""},
    {"/win11.html", 200, "win11.html"},
    {"/css/site.css", 200, "css/site.css"},
    {"/docs/", 200, "docs/"},
    {"/win11.html?from=launcher&x=../../", 200, "win11.html"},
    {"/win11.html#top", 200, "win11.html"},
    {"/my%20page.html", 200, "my page.html"},
    {"/%E7%A4%BA%E4%BE%8B.html", 200, "\xE7\xA4\xBA\xE4\xBE\x8B.html"},
    {"/\xE7\xA4\xBA\xE4\xBE\x8B.html", 200, "\xE7\xA4\xBA\xE4\xBE\x8B.html"},
    {"/%252e%252e/x", 200, "%2e%2e/x"},  // decoded once only: a literal name
    {"/a..b.txt", 200, "a..b.txt"},
    {"/console.log.txt", 200, "console.log.txt"},
    {"/COM10.txt", 200, "COM10.txt"},

    // Dot elements, raw or escaped, and escaped separators.
    {"/..", 403, ""},
    {"/../win.ini", 403, ""},
    {"/css/../../secret", 403, ""},
    {"/./win11.html", 403, ""},
    {"/css/..", 403, ""},
    {"/%2e%2e/win.ini", 403, ""},
    {"/%2E%2E/win.ini", 403, ""},
    {"/.%2e/win.ini", 403, ""},
    {"/css%2f..%2f..%2fwin.ini", 403, ""},
    {"/css%2F..", 403, ""},
    {"/..%5c..%5cwin.ini", 403, ""},
    {"/..%5Cwin.ini", 403, ""},
    {"/win11%2Ehtml", 403, ""},  // refused even where it would be harmless
    {"/css%2fsite.css", 403, ""},
    {"/css%5csite.css", 403, ""},

    // Backslashes, drive letters, streams, hidden and aliased names, devices.
    {"/..\\win.ini", 403, ""},
    {"/css\\site.css", 403, ""},
    {"/C:/Windows/win.ini", 403, ""},
    {"/c:", 403, ""},
    {"/win11.html::$DATA", 403, ""},
    {"/.git/config", 403, ""},
    {"/.htaccess", 403, ""},
    {"/win11.html.", 403, ""},
    {"/win11.html%20", 403, ""},
    {"/docs./x", 403, ""},
    {"/con", 403, ""},
    {"/CON.html", 403, ""},
    {"/css/nul.txt", 403, ""},
    {"/Aux", 403, ""},
    {"/com1.txt", 403, ""},
    {"/LPT9", 403, ""},
    {"/conout$", 403, ""},

    // Not an origin-form path at all.
    {"", 400, ""},
    {"*", 400, ""},
    {"win11.html", 400, ""},
    {"http://127.0.0.1:8088/win11.html", 400, ""},
    {"C:/Windows/win.ini", 400, ""},
    {"\\\\server\\share", 400, ""},
    {"//server/share/x", 400, ""},
    {"/css//site.css", 400, ""},

    // NUL, control bytes, broken escapes, invalid UTF-8, forbidden characters.
    {"/win11.html" + Nul() + ".png", 400, ""},
    {"/win11.html%00.png", 400, ""},
    {"/a%0d%0aSet-Cookie:x", 400, ""},
    {"/a\tb", 400, ""},
    {"/a b", 400, ""},
    {"/%", 400, ""},
    {"/%4", 400, ""},
    {"/%zz", 400, ""},
    {"/%C0%AE%C0%AE/win.ini", 400, ""},  // overlong UTF-8 for ".."
    {"/%E7%A4", 400, ""},
    {"/%ED%A0%80", 400, ""},  // a surrogate
    {"/\xFF.html", 400, ""},
    {"/a%3Fb", 400, ""},
    {"/a*.html", 400, ""},
    {"/a%22b", 400, ""},
    {"/a%7Cb", 400, ""},
};

TEST(DecideRequestPath, CaseTable) {
    for (const TargetCase& c : kTargetCases) {
        PathDecision decision = DecideRequestPath(c.target);
        EXPECT_EQ(decision.status, c.status) << "target: " << c.target;
        if (c.status == 200) {
            EXPECT_EQ(decision.path, c.path) << "target: " << c.target;
        } else {
            EXPECT_TRUE(decision.path.empty()) << "target: " << c.target;
            EXPECT_FALSE(decision.detail.empty()) << "target: " << c.target;
        }
    }
}

TEST(DecideRequestPath, LengthLimits) {
    // The target bound counts the query too; the path bound counts decoded bytes.
    std::string longestPath = "/" + std::string(kMaxPathBytes, 'a');
    EXPECT_EQ(DecideRequestPath(longestPath).status, 200);
    EXPECT_EQ(DecideRequestPath(longestPath + "a").status, 400);
    std::string escaped = "/";
    for (std::size_t i = 0; i < kMaxPathBytes / 2; ++i) escaped += "a%20";
    escaped.back() = 'b';  // no trailing space: 401 bytes sent, 200 decoded
    EXPECT_EQ(DecideRequestPath(escaped).status, 200);

    std::string query = "/win11.html?q=";
    EXPECT_EQ(DecideRequestPath(query + std::string(kMaxTargetBytes - query.size(), 'x')).status, 200);
    EXPECT_EQ(DecideRequestPath(query + std::string(kMaxTargetBytes - query.size() + 1, 'x')).status, 400);
}

TEST(CandidateFiles, FolderTriesIndexThenWin11) {
    EXPECT_EQ(CandidateFiles(""), (std::vector<std::string>{"index.html", "win11.html"}));
    EXPECT_EQ(CandidateFiles("docs/"), (std::vector<std::string>{"docs/index.html", "docs/win11.html"}));
    EXPECT_EQ(CandidateFiles("css/site.css"), (std::vector<std::string>{"css/site.css"}));
}

}  // namespace
