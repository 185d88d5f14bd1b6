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
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// User and system time of this thread: unlike wall time, it leaves out the
// time other programs hold the CPU.
double cpuMilliseconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct PassTime {
    double wall;
    double cpu;
};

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
PassTime floorPass(const char* from, const char* to)
{
    const double cpuStart = cpuMilliseconds();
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
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), cpuMilliseconds() - cpuStart};
}

PassTime runPass(const char* from, const char* to)
{
    const double cpuStart = cpuMilliseconds();
    const auto start = Clock::now();
    const std::vector<std::string> names = listNames();
    marv::renameRun(names, {from, to, marv::LowerCase::Off}, [] { });
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), cpuMilliseconds() - cpuStart};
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
    std::printf("(medians of alternating passes; wall time, and CPU time of the thread, which the other\n"
                " programs on a shared machine disturb less)\n");
    std::printf("%10s %12s %12s %8s %12s %12s %8s\n", "files", "floor ms", "run ms", "ratio", "floor cpu", "run cpu",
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
        const int rounds = count >= 100000 ? 7 : 11;
        std::vector<double> floorWall, runWall, floorCpu, runCpu;
        const auto add = [](std::vector<double>& wall, std::vector<double>& cpu, PassTime t) {
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
        };
        floorPass("file", "item");
        floorPass("item", "file"); // warm the caches
        for (int r = 0; r < rounds; ++r) {
            add(floorWall, floorCpu, floorPass("file", "item"));
            add(runWall, runCpu, runPass("item", "file"));
            add(runWall, runCpu, runPass("file", "item"));
            add(floorWall, floorCpu, floorPass("item", "file"));
        }
        std::printf("%10d %12.1f %12.1f %8.3f %12.1f %12.1f %8.3f\n", count, median(floorWall), median(runWall),
                    median(runWall) / median(floorWall), median(floorCpu), median(runCpu),
                    median(runCpu) / median(floorCpu));
        std::fflush(stdout);
    }
    [[maybe_unused]] const int ignored = ::chdir("/");
    ::nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
