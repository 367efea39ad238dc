// A host-side helper of the fault table, started by a Windows test through
// Wine (which runs a unix program named in CreateProcess as it is). It plants
// hidden read-only batch scripts under the names the uninstaller's removal
// scripts take, one per millisecond of the local calendar clock, and keeps
// planting ahead of that clock until told to stop. It also makes the
// symbolic links a case needs inside a folder the case has just made, which
// Wine cannot make, each checked to lead to a folder inside drive C.
//
// Wine looks every new file name up in the whole folder, so planting through
// Windows calls slows as the folder fills (tens of seconds for a few thousand
// names on a busy machine); the unix calls here cost the same for every name.
// Wine keeps the hidden attribute in the "user.DOSATTRIB" extended attribute
// and shows a file without write permission as read-only.
//
//   plant_names plant <folder> <template> <control folder> <calendar ms now> <lead ms>
//     Plants from <calendar ms now> on, keeping the last planted name at least
//     <lead ms> ahead of the clock. Writes <control folder>/ready once the
//     first <lead ms> are planted, and stops when <control folder>/stop
//     appears, writing <control folder>/done:
//     "<first ms> <count> <clock ms when planting first fell behind, or 0>".
//   plant_names remove <folder> <first ms> <count> <control folder>
//     Deletes exactly the names planted from <first ms> on, nothing else, then
//     writes <control folder>/removed.
//   plant_names link <link> <target> <drive C> <control folder>
//     Makes <link> a symbolic link to <target> (Wine shows it as a folder
//     link, and cannot make one itself) and keeps it only if it resolves,
//     through every link on the way, to a folder inside <drive C>; writes
//     <control folder>/linked: "0" when kept.
//   plant_names unlink <link> <control folder>
//     Removes <link> if it is a symbolic link, never its target; writes
//     <control folder>/unlinked.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Ends a run whose test never said stop (ten minutes of names).
constexpr long long kMostNames = 600000;

long long RealtimeMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// "<seconds><three digits of milliseconds>_Speed.bat", as the removal scripts
// are named for that moment.
std::string NameAt(long long calendarMs) {
    char name[64];
    std::snprintf(name, sizeof name, "%lld%03lld_Speed.bat", calendarMs / 1000, calendarMs % 1000);
    return name;
}

bool ReadAll(const std::string& path, std::string* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
    std::fclose(file);
    return true;
}

// Whole or not at all: the test polls for these files while they are written.
bool WriteAll(const std::string& path, const std::string& bytes) {
    const std::string part = path + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    return ok && std::rename(part.c_str(), path.c_str()) == 0;
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A new file only: an existing one is never replaced.
bool PlantOne(const std::string& path, const std::string& content) {
    const mode_t kReadOnly = S_IRUSR | S_IRGRP | S_IROTH;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, kReadOnly);
    if (fd < 0) return false;
    const char kHidden[] = "0x2";
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
              fsetxattr(fd, "user.DOSATTRIB", kHidden, sizeof kHidden - 1, 0) == 0;
    return close(fd) == 0 && ok;
}

int Plant(const std::string& folder, const std::string& templatePath, const std::string& control,
          long long calendarNow, long long leadMs) {
    std::string content;
    if (!ReadAll(templatePath, &content)) {
        std::fprintf(stderr, "plant_names: cannot read %s\n", templatePath.c_str());
        return 1;
    }
    // The calendar clock of the Windows side, whatever time zone this side sees.
    const long long offset = calendarNow - RealtimeMs();
    const long long first = calendarNow;
    long long next = first, behindAt = 0;
    bool ready = false;
    while (next - first < kMostNames && !Exists(control + "/stop")) {
        const long long clock = RealtimeMs() + offset;
        if (ready && behindAt == 0 && next <= clock) behindAt = clock;
        for (const long long target = clock + leadMs; next < target && next - first < kMostNames; ++next) {
            if (!PlantOne(folder + "/" + NameAt(next), content)) {
                std::fprintf(stderr, "plant_names: cannot plant %s\n", NameAt(next).c_str());
                return 1;
            }
        }
        if (!ready) {
            ready = WriteAll(control + "/ready", std::to_string(first));
            if (!ready) return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WriteAll(control + "/done", std::to_string(first) + " " + std::to_string(next - first) + " " +
                                           std::to_string(behindAt))
               ? 0
               : 1;
}

int Remove(const std::string& folder, long long first, long long count, const std::string& control) {
    int status = 0;
    for (long long ms = first; ms < first + count; ++ms) {
        if (unlink((folder + "/" + NameAt(ms)).c_str()) != 0) status = 1;
    }
    return WriteAll(control + "/removed", std::to_string(status)) ? status : 1;
}

int Link(const std::string& link, const std::string& target, const std::string& driveC,
         const std::string& control) {
    char drive[PATH_MAX], resolved[PATH_MAX];
    int status = 1;
    if (realpath(driveC.c_str(), drive) && symlink(target.c_str(), link.c_str()) == 0) {
        struct stat info;
        const std::string inside = std::string(drive) + "/";
        if (realpath(link.c_str(), resolved) && std::string(resolved).compare(0, inside.size(), inside) == 0 &&
            stat(resolved, &info) == 0 && S_ISDIR(info.st_mode)) {
            status = 0;
        } else {
            unlink(link.c_str());
        }
    }
    return WriteAll(control + "/linked", std::to_string(status)) ? status : 1;
}

int Unlink(const std::string& link, const std::string& control) {
    struct stat info;
    if (lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) unlink(link.c_str());
    return WriteAll(control + "/unlinked", "0") ? 0 : 1;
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
    if (mode == "link" && argc == 6) return Link(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "unlink" && argc == 4) return Unlink(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: plant_names plant <folder> <template> <control folder> <calendar ms> <lead ms>\n"
                 "       plant_names remove <folder> <first ms> <count> <control folder>\n"
                 "       plant_names link <link> <target> <drive C> <control folder>\n"
                 "       plant_names unlink <link> <control folder>\n");
    return 2;
}
