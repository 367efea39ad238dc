#include "request_path.h"

namespace {

PathDecision Refuse(int status, const char* detail) { return PathDecision{status, std::string(), detail}; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned long code = 0;
        unsigned long least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, code = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, code = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 and the console names open devices
// whatever extension follows, in any folder.
bool IsDeviceName(const std::string& name) {
    std::string base;
    for (char c : name) {
        if (c == '.') break;
        base += UpperAscii(c);
    }
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$" || base == "CLOCK$")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

// Checks one decoded path element; returns 200 or the refusal.
PathDecision CheckElement(const std::string& name) {
    if (name.empty()) return Refuse(400, "The path has an empty element (\"//\").");
    if (name == "." || name == "..") return Refuse(403, "The path has a \".\" or \"..\" element.");
    if (name[0] == '.') return Refuse(403, "Names that start with a dot are not served.");
    for (char c : name) {
        if (c == ':') return Refuse(403, "The path names a drive or a stream (\":\").");
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '*' || c == '?')
            return Refuse(400, "The path holds a character that no file name may hold.");
    }
    // Windows drops trailing dots and spaces, so such a name would alias another.
    if (name.back() == '.' || name.back() == ' ') return Refuse(403, "A name ends in a dot or a space.");
    if (IsDeviceName(name)) return Refuse(403, "The path names a device.");
    return PathDecision{200, std::string(), std::string()};
}

}  // namespace

PathDecision DecideRequestPath(const std::string& target) {
    if (target.empty()) return Refuse(400, "The request target is empty.");
    if (target.size() > kMaxTargetBytes) return Refuse(400, "The request target is too long.");
    if (target[0] != '/') return Refuse(400, "Only paths that start with \"/\" are served.");

    std::string raw = target.substr(0, target.find_first_of("?#"));
    std::string decoded;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0) return Refuse(400, "The path holds a NUL byte.");
        if (IsControl(c) || c == ' ') return Refuse(400, "The path holds a control character or a space.");
        if (c == '\\') return Refuse(403, "The path holds a backslash.");
        if (c != '%') {
            decoded += static_cast<char>(c);
            continue;
        }
        int high = i + 2 < raw.size() ? HexValue(raw[i + 1]) : -1;
        int low = i + 2 < raw.size() ? HexValue(raw[i + 2]) : -1;
        if (high < 0 || low < 0) return Refuse(400, "The path holds a broken percent escape.");
        unsigned char byte = static_cast<unsigned char>(high * 16 + low);
        i += 2;
        if (byte == 0) return Refuse(400, "The path holds a NUL byte.");
        // Escaped separators and dots are only ever used to slip past checks.
        if (byte == '/' || byte == '\\' || byte == '.')
            return Refuse(403, "The path holds an escaped dot, slash or backslash.");
        if (IsControl(byte)) return Refuse(400, "The path holds a control character.");
        decoded += static_cast<char>(byte);
    }
    if (decoded.size() - 1 > kMaxPathBytes) return Refuse(400, "The path is too long.");
    if (!IsValidUtf8(decoded)) return Refuse(400, "The path is not valid UTF-8.");

    // Every element up to the last '/' must be a proper name; the part after
    // it is a file name or, when empty, says that a folder was asked for.
    std::size_t start = 1;
    for (;;) {
        std::size_t slash = decoded.find('/', start);
        std::string name = decoded.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (slash == std::string::npos && name.empty()) break;
        PathDecision element = CheckElement(name);
        if (element.status != 200) return element;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return PathDecision{200, decoded.substr(1), std::string()};
}

std::vector<std::string> CandidateFiles(const std::string& path) {
    if (!path.empty() && path.back() != '/') return {path};
    return {path + "index.html", path + "win11.html"};
}
