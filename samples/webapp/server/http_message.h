// The HTTP side of the sample server that needs no sockets: reading the
// request head, deciding what to answer, and writing response heads and error
// pages. Portable, so that it is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A request head larger than this is refused without reading further.
const std::size_t kMaxRequestHeadBytes = 8192;

// Offset just past the blank line that ends the request head ("\r\n\r\n", or
// bare "\n\n" from lenient clients), or 0 while it has not arrived yet.
std::size_t RequestHeadEnd(const std::string& received);

struct RequestPlan {
    int status;                           // 200: try `candidates`; else answer with an error page
    bool headOnly;                        // HEAD: no body
    std::string method;                   // as sent, for the log
    std::string target;                   // as sent, for the log and the 404 page
    std::vector<std::string> candidates;  // relative UTF-8 paths, '/'-separated
    std::string detail;                   // why the request was refused
};

// Reads the request line of `head` ("GET /x HTTP/1.1"); headers are ignored.
// Malformed lines and HTTP versions other than 1.x give 400, methods other
// than GET and HEAD give 405, and the target is decided by DecideRequestPath.
RequestPlan PlanRequest(const std::string& head);

const char* StatusReason(int status);

// Media type by the extension of `path`, case-insensitive; text types say UTF-8.
const char* ContentTypeFor(const std::string& path);

// Status line and headers up to the blank line, with Content-Length and
// Connection: close; a 405 also carries "Allow: GET, HEAD".
std::string ResponseHead(int status, const char* contentType, std::uint64_t contentLength);

// A small HTML page for an error status; `detail` and `target` are escaped.
std::string ErrorPage(int status, const std::string& detail, const std::string& target);

// `text` with every byte outside printable ASCII shown as '?', cut to
// `maxBytes`: safe to write to the console log.
std::string PrintableText(const std::string& text, std::size_t maxBytes);
