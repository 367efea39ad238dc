#include "module_path.h"

namespace {

// Lead bytes of code page 936.
bool IsCp936Lead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace

ModulePath SplitModulePath(const AnsiText& fullPath) {
    size_t lastBackslash = AnsiText::npos;
    for (size_t pos = 0; pos < fullPath.size();) {
        unsigned char byte = static_cast<unsigned char>(fullPath[pos]);
        if (IsCp936Lead(byte) && pos + 1 < fullPath.size()) {
            pos += 2;
            continue;
        }
        if (byte == '\\') lastBackslash = pos;
        ++pos;
    }
    ModulePath result;
    if (lastBackslash == AnsiText::npos) {
        result.executableName = fullPath;
        return result;
    }
    result.runDirectory = fullPath.substr(0, lastBackslash);
    result.executableName = fullPath.substr(lastBackslash + 1);
    return result;
}
