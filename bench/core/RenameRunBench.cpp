// The rename run against the physical floor: listing a directory once and a
// plain loop of renameat2(RENAME_NOREPLACE), on the same kind of directory.
//   core_rename_run_bench PARENT_DIR COUNT...
// Files are renamed back and forth (file -> item, item -> file) so each
// measured pass does the same work on a directory of the same size.
#include "core/RenameRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> listNames()
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(".");
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The floor: the same listing, then one renameat2 per name, new names made
// by the cheapest edit that does the same change (the prefix is known).
double floorPass(const char* from, const char* to)
{
    const auto start = Clock::now();
    const std::vector<std::string> names = listNames();
    const std::size_t prefix = std::strlen(from);
    char newName[512];
    std::memcpy(newName, to, prefix);
    for (const std::string& name : names) {
        std::memcpy(newName + prefix, name.c_str() + prefix, name.size() - prefix + 1);
        if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, newName, RENAME_NOREPLACE) != 0) {
            std::perror("renameat2");
            std::exit(1);
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double runPass(const char* from, const char* to)
{
    const auto start = Clock::now();
    const std::vector<std::string> names = listNames();
    marv::renameRun(names, {from, to, marv::LowerCase::Off}, [] { });
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PARENT_DIR COUNT...\n", argv[0]);
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/marv-bench-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    if (::chdir(dir.c_str()) != 0)
        return 1;
    std::printf("rename run vs floor (list once + renameat2 NOREPLACE per file) in %s\n", argv[1]);
    std::printf("(wall time; median and best of several alternating passes; the machines are shared)\n");
    std::printf("%10s %12s %12s %8s %12s %12s %8s\n", "files", "floor ms", "run ms", "ratio", "best floor", "best run",
                "ratio");
    int created = 0;
    for (int a = 2; a < argc; ++a) {
        const int count = std::atoi(argv[a]);
        for (; created < count; ++created) {
            char name[64];
            std::snprintf(name, sizeof name, "file%07d.dat", created);
            ::close(::open(name, O_CREAT | O_WRONLY | O_EXCL, 0644));
        }
        for (; created > count; --created) {
            char name[64];
            std::snprintf(name, sizeof name, "file%07d.dat", created - 1);
            ::unlink(name);
        }
        const int rounds = count >= 100000 ? 5 : 9;
        std::vector<double> floors, runs;
        floorPass("file", "item");
        floorPass("item", "file"); // warm the caches
        for (int r = 0; r < rounds; ++r) {
            floors.push_back(floorPass("file", "item"));
            runs.push_back(runPass("item", "file"));
            runs.push_back(runPass("file", "item"));
            floors.push_back(floorPass("item", "file"));
        }
        const double floorMs = median(floors);
        const double runMs = median(runs);
        const double bestFloor = *std::min_element(floors.begin(), floors.end());
        const double bestRun = *std::min_element(runs.begin(), runs.end());
        std::printf("%10d %12.1f %12.1f %8.3f %12.1f %12.1f %8.3f\n", count, floorMs, runMs, runMs / floorMs, bestFloor,
                    bestRun, bestRun / bestFloor);
        std::fflush(stdout);
    }
    [[maybe_unused]] const int ignored = ::chdir("/");
    ::nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
