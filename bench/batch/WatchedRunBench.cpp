// What the directory watch adds to a rename run: the run as the file list and
// the command line make it (a look at the watch after every rename, entering
// the directory again only when the look says so) against the same run with
// no look at all, and against the renameat2 floor.
//   batch_watched_run_bench PARENT_DIR COUNT...
// Files are renamed back and forth (file -> item, item -> file) so each
// measured pass does the same work on a directory of the same size.
#include "sys/CurrentDirectory.h"
#include "sys/DirectoryWatch.h"
#include "core/RenameRun.h"
#include "../RunBenchSupport.h"

#include <algorithm>
#include <chrono>
#include <climits>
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

using marv::bench::listNames;
using marv::bench::median;
using marv::bench::PassTime;
using marv::bench::timed;

PassTime floorPass(const char* from, const char* to)
{
    return timed([&] { marv::bench::renameFloor(listNames(), from, to); });
}

PassTime unwatchedPass(const char* from, const char* to)
{
    return timed([&] { marv::renameRun(marv::bench::listNamesPacked(), {from, to, marv::LowerCase::Off}, [] { }); });
}

PassTime watchedPass(const std::string& directory, const char* from, const char* to)
{
    return timed([&] {
        marv::DirectoryWatch watch;
        watch.start(directory);
        const auto reread = [&] {
            if (watch.changedSinceLastLook())
                marv::enterDirectory(directory);
        };
        marv::renameRun(marv::bench::listNamesPacked(), {from, to, marv::LowerCase::Off}, reread);
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PARENT_DIR COUNT...\n", argv[0]);
        return 2;
    }
    marv::bench::ScratchDirectory scratch(argv[1]);
    std::printf("watched rename run vs the same run unwatched and the floor, in %s\n", argv[1]);
    std::printf("(medians of alternating passes; CPU time of the thread, which the other programs on a\n"
                " shared machine disturb less; ns/rename: what the watch adds to each rename)\n");
    std::printf("%10s %10s %12s %12s %8s %12s\n", "files", "floor cpu", "unwatched", "watched", "ratio",
                "ns/rename");
    for (int a = 2; a < argc; ++a) {
        const int count = std::atoi(argv[a]);
        scratch.holdFiles(count);
        const int rounds = marv::bench::roundsFor(count);
        std::vector<double> floorCpu, unwatchedCpu, watchedCpu;
        floorPass("file", "item");
        floorPass("item", "file"); // warm the caches
        for (int r = 0; r < rounds; ++r) {
            floorCpu.push_back(floorPass("file", "item").cpu);
            unwatchedCpu.push_back(unwatchedPass("item", "file").cpu);
            watchedCpu.push_back(watchedPass(scratch.path(), "file", "item").cpu);
            unwatchedCpu.push_back(unwatchedPass("item", "file").cpu);
            watchedCpu.push_back(watchedPass(scratch.path(), "file", "item").cpu);
            floorCpu.push_back(floorPass("item", "file").cpu);
        }
        const double unwatched = median(unwatchedCpu), watched = median(watchedCpu);
        std::printf("%10d %10.1f %12.1f %12.1f %8.3f %12.0f\n", count, median(floorCpu), unwatched, watched,
                    watched / unwatched, (watched - unwatched) * 1e6 / count);
        std::fflush(stdout);
    }
    return 0;
}
