// name_planter.exe: the fault table's planter made of Windows calls, for the
// Windows test kit, where no host program can plant. The commands, their
// arguments (Windows paths) and the control folder's files are those of the
// host helper tests/wine/plant_names.cpp: it plants hidden read-only batch
// scripts under the names the removal scripts take, one per millisecond of
// the local calendar clock, ahead of that clock until told to stop. (The
// links the host helper makes, the kit's cases make with Windows calls.)
//
//   name_planter plant <folder> <template> <control folder> <calendar ms now> <lead ms>
//   name_planter remove <folder> <first ms> <count> <control folder>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixture.h"

namespace {

// Ends a run whose test never said stop (ten minutes of names).
constexpr long long kMostNames = 600000;

// "<seconds><three digits of milliseconds>_Speed.bat", as the removal scripts
// are named for that moment.
std::string NameAt(long long calendarMs) {
    char name[64];
    std::snprintf(name, sizeof name, "%lld%03lld_Speed.bat", calendarMs / 1000, calendarMs % 1000);
    return name;
}

// Whole or not at all: the test polls for these files while they are written.
bool WriteAll(const std::string& path, const std::string& bytes) {
    const std::string part = path + ".part";
    if (!testsupport::WriteBytes(part, bytes)) return false;
    return MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// A new file only: an existing one is never replaced.
bool PlantOne(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
              written == content.size();
    return CloseHandle(file) && ok;
}

int Plant(const std::string& folder, const std::string& templatePath, const std::string& control,
          long long calendarNow, long long leadMs) {
    std::string content;
    if (!testsupport::ReadBytes(templatePath, &content)) {
        std::fprintf(stderr, "name_planter: cannot read %s\n", templatePath.c_str());
        return 1;
    }
    // The caller's calendar clock, whatever this process's clock says.
    const long long offset = calendarNow - testsupport::EpochMs();
    const long long first = calendarNow;
    long long next = first, behindAt = 0;
    bool ready = false;
    while (next - first < kMostNames && !testsupport::Exists(testsupport::JoinPath(control, "stop"))) {
        const long long clock = testsupport::EpochMs() + offset;
        if (ready && behindAt == 0 && next <= clock) behindAt = clock;
        for (const long long target = clock + leadMs; next < target && next - first < kMostNames; ++next) {
            if (!PlantOne(testsupport::JoinPath(folder, NameAt(next)), content)) {
                std::fprintf(stderr, "name_planter: cannot plant %s\n", NameAt(next).c_str());
                return 1;
            }
        }
        if (!ready) {
            ready = WriteAll(testsupport::JoinPath(control, "ready"), std::to_string(first));
            if (!ready) return 1;
        }
        Sleep(1);
    }
    return WriteAll(testsupport::JoinPath(control, "done"),
                    std::to_string(first) + " " + std::to_string(next - first) + " " + std::to_string(behindAt))
               ? 0
               : 1;
}

int Remove(const std::string& folder, long long first, long long count, const std::string& control) {
    int status = 0;
    for (long long ms = first; ms < first + count; ++ms) {
        const std::string path = testsupport::JoinPath(folder, NameAt(ms));
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileA(path.c_str())) status = 1;
    }
    return WriteAll(testsupport::JoinPath(control, "removed"), std::to_string(status)) ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "plant" && argc == 7) {
        return Plant(argv[2], argv[3], argv[4], std::atoll(argv[5]), std::atoll(argv[6]));
    }
    if (mode == "remove" && argc == 6) {
        return Remove(argv[2], std::atoll(argv[3]), std::atoll(argv[4]), argv[5]);
    }
    std::fprintf(stderr,
                 "usage: name_planter plant <folder> <template> <control folder> <calendar ms> <lead ms>\n"
                 "       name_planter remove <folder> <first ms> <count> <control folder>\n");
    return 2;
}
