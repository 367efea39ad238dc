// check-manifest FILE: the uninstall check's text rules on the build machine.
// Reads an "Uninstall.dat" as the uninstaller would and judges its lines by
// their text alone, against the system's folders at their standard paths;
// what the folders hold and what is in use only the check on Windows sees.
#include <cstdio>

#include "manifest_check.h"

namespace {

bool ReadWholeFile(const char* path, ByteBuffer* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    unsigned char chunk[4096];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + count);
    const bool whole = std::ferror(file) == 0;
    std::fclose(file);
    return whole;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: check-manifest FILE\n", stderr);
        return kExitUsage;
    }
    ByteBuffer bytes;
    if (!ReadWholeFile(argv[1], &bytes)) {
        std::fprintf(stderr, "check-manifest: cannot read %s\n", argv[1]);
        return kExitManifestUnread;
    }
    const CheckReport report = CheckManifestText(bytes, argv[1]);
    std::fwrite(report.text.data(), 1, report.text.size(), stdout);
    return ExitCodeOf(report);
}
