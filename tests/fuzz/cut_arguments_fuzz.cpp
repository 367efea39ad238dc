// Any bytes as a command line. The arguments must be read back from the line
// itself, in order, by the cutting rules; quoting them again must give them
// back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "process/command_line.h"

namespace {

bool Separator(char byte) { return static_cast<unsigned char>(byte) < 0x21; }

// Position after the program name and what ends it.
size_t AfterProgramName(const std::string& line) {
    if (!line.empty() && line[0] == '"') {
        const size_t quote = line.find('"', 1);
        if (quote == std::string::npos) return line.size();
        size_t pos = quote + 1;
        if (pos < line.size() && line[pos] == ' ') ++pos;
        return pos;
    }
    const size_t space = line.find(' ');
    return space == std::string::npos ? line.size() : space + 1;
}

// No quote and (for a plain argument) no separator outside a double-byte
// pair, and no lead byte left without its second byte.
void CheckArgumentBytes(const std::string& argument, bool quoted) {
    FUZZ_CHECK(!fuzz::EndsInLoneLead(argument));
    fuzz::ForEachChar(argument, [&](size_t pos, size_t size) {
        if (size == 2) return;
        FUZZ_CHECK(argument[pos] != '"');
        if (!quoted) FUZZ_CHECK(!Separator(argument[pos]));
    });
}

// Walks the line along the arguments: each one must sit where the rules put
// it, end where they end it, and nothing but separators (and a lone lead byte
// at the very end) may lie between and after them.
void CheckAgainstLine(const std::string& line, const TextList& arguments) {
    const size_t end = line.size();
    size_t pos = AfterProgramName(line);
    bool cuttingEnded = false;
    for (const AnsiText& argument : arguments) {
        FUZZ_CHECK(!cuttingEnded);
        while (pos < end && Separator(line[pos])) ++pos;
        FUZZ_CHECK(pos < end);
        const bool quoted = line[pos] == '"';
        if (quoted) ++pos;
        FUZZ_CHECK(argument.size() <= end - pos);
        FUZZ_CHECK(line.compare(pos, argument.size(), argument) == 0);
        if (!quoted) FUZZ_CHECK(!argument.empty());
        CheckArgumentBytes(argument, quoted);
        pos += argument.size();
        if (pos == end) continue;
        if (line[pos] == '"') {
            if (quoted) ++pos;  // the closing quote
            continue;
        }
        if (!quoted && Separator(line[pos])) continue;
        // Anything else may only be a lone lead byte as the line's last byte.
        FUZZ_CHECK(pos + 1 == end && fuzz::Lead(line[pos]));
        cuttingEnded = true;
        pos = end;
    }
    while (pos < end && Separator(line[pos])) ++pos;
    FUZZ_CHECK(pos == end || (pos + 1 == end && fuzz::Lead(line[pos])));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const TextList arguments = CutArguments(line);
    FUZZ_CHECK(arguments.size() <= line.size());
    CheckAgainstLine(line, arguments);

    // Every argument quoted after a plain program name reads back the same.
    std::string requoted = "p";
    for (const AnsiText& argument : arguments) requoted += " \"" + argument + "\"";
    FUZZ_CHECK(CutArguments(requoted) == arguments);
    return 0;
}
