#include "http_message.h"

#include "request_path.h"

namespace {

bool IsTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// One line for each error page, for the users of a Chinese system.
const char* ChineseSummary(int status) {
    switch (status) {
        case 400: return "请求无效。";
        case 403: return "不允许访问该路径。";
        case 404: return "找不到该文件。";
        case 405: return "只支持 GET 和 HEAD 请求。";
        case 503: return "服务器正忙，请稍后再试。";
        default: return "服务器出错。";
    }
}

RequestPlan Refuse(int status, const std::string& method, const std::string& target, const std::string& detail) {
    return RequestPlan{status, false, method, target, {}, detail};
}

}  // namespace

std::size_t RequestHeadEnd(const std::string& received) {
    std::size_t crlf = received.find("\r\n\r\n");
    std::size_t lf = received.find("\n\n");
    std::size_t end = crlf == std::string::npos ? 0 : crlf + 4;
    if (lf != std::string::npos && (end == 0 || lf + 2 < end)) end = lf + 2;
    return end;
}

RequestPlan PlanRequest(const std::string& head) {
    std::string line = head.substr(0, head.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();

    std::size_t firstSpace = line.find(' ');
    std::size_t secondSpace = firstSpace == std::string::npos ? firstSpace : line.find(' ', firstSpace + 1);
    if (secondSpace == std::string::npos || line.find(' ', secondSpace + 1) != std::string::npos)
        return Refuse(400, std::string(), std::string(), "The request line is not \"METHOD /path HTTP/1.1\".");
    std::string method = line.substr(0, firstSpace);
    std::string target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::string version = line.substr(secondSpace + 1);

    if (method.empty() || target.empty())
        return Refuse(400, method, target, "The request line is not \"METHOD /path HTTP/1.1\".");
    for (char c : method) {
        if (!IsTokenChar(c)) return Refuse(400, method, target, "The request method is malformed.");
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Refuse(400, method, target, "Only HTTP/1.0 and HTTP/1.1 are spoken here.");
    if (method != "GET" && method != "HEAD")
        return Refuse(405, method, target, "This server only reads files: use GET or HEAD.");

    PathDecision decision = DecideRequestPath(target);
    RequestPlan plan = Refuse(decision.status, method, target, decision.detail);
    plan.headOnly = method == "HEAD";
    if (decision.status == 200) plan.candidates = CandidateFiles(decision.path);
    return plan;
}

const char* StatusReason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

const char* ContentTypeFor(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
    std::string extension;
    for (std::size_t i = dot + 1; i < path.size(); ++i) {
        char c = path[i];
        extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    struct Type {
        const char* extension;
        const char* mediaType;
    };
    static const Type types[] = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"json", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
    };
    for (const Type& type : types) {
        if (extension == type.extension) return type.mediaType;
    }
    return "application/octet-stream";
}

std::string ResponseHead(int status, const char* contentType, std::uint64_t contentLength) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusReason(status) + "\r\n";
    head += std::string("Content-Type: ") + contentType + "\r\n";
    head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    if (status == 405) head += "Allow: GET, HEAD\r\n";
    // The pages change while someone works on them; never show a stale one.
    head += "Cache-Control: no-cache\r\n";
    head += "X-Content-Type-Options: nosniff\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

std::string ErrorPage(int status, const std::string& detail, const std::string& target) {
    std::string title = std::to_string(status) + " " + StatusReason(status);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>" + title + "</title>\n"
        "<style>body{font-family:\"Microsoft YaHei\",\"Segoe UI\",sans-serif;margin:3em;color:#222}"
        "h1{font-weight:600;font-size:1.6em}code{background:#f0f0f0;padding:0 .3em}</style>\n"
        "</head>\n<body>\n<h1>" + title + "</h1>\n"
        "<p>" + ChineseSummary(status) + "</p>\n";
    if (!detail.empty()) page += "<p>" + HtmlEscape(detail) + "</p>\n";
    if (!target.empty()) page += "<p>Requested: <code>" + HtmlEscape(PrintableText(target, 200)) + "</code></p>\n";
    page += "</body>\n</html>\n";
    return page;
}

std::string PrintableText(const std::string& text, std::size_t maxBytes) {
    std::string out;
    for (char c : text) {
        if (out.size() == maxBytes) break;
        unsigned char byte = static_cast<unsigned char>(c);
        out += (byte >= 0x20 && byte < 0x7F) ? c : '?';
    }
    return out;
}
