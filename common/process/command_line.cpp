#include "command_line.h"

namespace {

bool IsSeparator(unsigned char byte) { return byte < 0x21; }

}  // namespace

TextList CutArguments(const AnsiText& commandLine) {
    const size_t end = commandLine.size();
    size_t pos = 0;

    // Program name: quoted up to the next quote, or plain up to the first
    // space (a tab does not end it).
    if (pos < end && commandLine[pos] == '"') {
        ++pos;
        while (pos < end && commandLine[pos] != '"') ++pos;
        if (pos < end) ++pos;
        if (pos < end && commandLine[pos] == ' ') ++pos;
    } else {
        while (pos < end && commandLine[pos] != ' ') ++pos;
        if (pos < end) ++pos;
    }

    TextList arguments;
    while (pos < end) {
        unsigned char byte = static_cast<unsigned char>(commandLine[pos]);
        bool quoted = byte == '"';
        if (!quoted && IsSeparator(byte)) {
            ++pos;
            continue;
        }
        if (quoted) ++pos;
        size_t start = pos;
        bool lineEnds = false;
        while (pos < end) {
            unsigned char c = static_cast<unsigned char>(commandLine[pos]);
            if (IsLeadByte(c)) {
                if (pos + 1 >= end) {
                    lineEnds = true;  // a lone lead byte: dropped, and the cutting ends
                    break;
                }
                pos += 2;
                continue;
            }
            if (c == '"' || (!quoted && IsSeparator(c))) break;
            ++pos;
        }
        // A plain argument that would hold only the dropped lead byte is none.
        if (quoted || pos > start) arguments.push_back(commandLine.substr(start, pos - start));
        if (lineEnds) break;
        if (quoted && pos < end) ++pos;  // the closing quote
    }
    return arguments;
}

AnsiText ScriptInterpreterCommandLine(const AnsiText& interpreter, const AnsiText& scriptPath) {
    return "\"" + interpreter + "\" /d /e:on /v:off /c \"\"" + scriptPath + "\"\"";
}
