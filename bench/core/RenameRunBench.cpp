// The rename run against the physical floor: listing a directory once and a
// plain loop of renameat2(RENAME_NOREPLACE), on the same kind of directory.
//   core_rename_run_bench PARENT_DIR COUNT...
// Files are renamed back and forth (file -> item, item -> file) so each
// measured pass does the same work on a directory of the same size.
#include "core/RenameRun.h"
#include "../RunBenchSupport.h"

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

using marv::bench::median;
using marv::bench::PassTime;
using marv::bench::timed;

// The floor: the same listing, then one renameat2 per name, new names made
// by the cheapest edit that does the same change (the prefix is known).
PassTime floorPass(const char* from, const char* to)
{
    return timed([&] { marv::bench::renameFloor(marv::bench::listNames(), from, to); });
}

PassTime runPass(const char* from, const char* to)
{
    return timed([&] { marv::renameRun(marv::bench::listNamesPacked(), {from, to, marv::LowerCase::Off}, [] { }); });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PARENT_DIR COUNT...\n", argv[0]);
        return 2;
    }
    marv::bench::ScratchDirectory scratch(argv[1]);
    std::printf("rename run vs floor (list once + renameat2 NOREPLACE per file) in %s\n", argv[1]);
    std::printf("(medians of alternating passes; wall time, and CPU time of the thread, which the other\n"
                " programs on a shared machine disturb less)\n");
    std::printf("%10s %12s %12s %8s %12s %12s %8s\n", "files", "floor ms", "run ms", "ratio", "floor cpu", "run cpu",
                "ratio");
    for (int a = 2; a < argc; ++a) {
        const int count = std::atoi(argv[a]);
        scratch.holdFiles(count);
        const int rounds = marv::bench::roundsFor(count);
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
    return 0;
}
