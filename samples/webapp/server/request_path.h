// Maps an HTTP request target onto a file below the served folder, or refuses
// it. Portable: no system headers, so that the decision is tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Longest request target and longest decoded path that are looked at. Both
// keep the full file name well inside MAX_PATH.
const std::size_t kMaxTargetBytes = 1024;
const std::size_t kMaxPathBytes = 200;

struct PathDecision {
    int status;           // 200 when `path` may be served; else 400 or 403
    std::string path;     // UTF-8, '/'-separated, relative; "" or ending in '/' names a folder
    std::string detail;   // why it was refused, for the error page
};

// Accepts only origin-form targets ("/a/b.html?q"): query and fragment are
// cut off, percent escapes decoded once. Refused are any element that is "."
// or "..", escaped dots, slashes or backslashes, raw backslashes, colons
// (drive letters, streams), NUL and control bytes, names that Windows would
// alias (trailing dot or space, device names), names starting with a dot,
// empty elements, invalid UTF-8 and over-long targets.
PathDecision DecideRequestPath(const std::string& target);

// The files to try, in order, for an accepted path: the path itself, or for a
// folder its index.html and then win11.html.
std::vector<std::string> CandidateFiles(const std::string& path);
