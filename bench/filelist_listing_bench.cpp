// The file list's re-read of a large directory against a bare readdir+sort
// program and `ls -1`, all in one run so that the ratios compare like with
// like on a noisy machine.
//
//   marv_bench_listing [--count N] [--runs R] [--in DIR] [--mask LIST] [--long-mask PARTS]
//
// Makes N files named like IMG_000123.JPG in a fresh directory under DIR
// (default $TMPDIR or /tmp), then times R rounds, in rotating order, of:
//   reread  this program's --reread mode: a FileList re-reading DIR with
//           the mask list LIST (default "*.*", which takes every name
//           without matching; "*.jpg" or "IMG_*0?.JPG" make every name
//           go through the matcher)
//   bare    marv_bench_bare_listing: readdir + case-folded sort
//   ls -1   ls -1 DIR > /dev/null
// each as a process of its own, and the same listings in this process.
// Prints medians of wall time and of CPU time (steadier on a shared
// machine) and the ratios to bare and to ls -1, and the matcher's own CPU
// time for LIST over the N names held in memory (no directory, no sort).
// Last, a re-read of the N names with PARTS "*" parts (default 65,000, 0 for
// none), which fills the list to its limit: its time and peak memory.
#include "filelist_bare_listing.h"

#include "listing/FileList.h"
#include "listing/MaskList.h"
#include "core/Exception.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// By absolute path: the in-process listings change the current directory.
std::string selfPath()
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, std::size_t(length)) : std::string();
}

std::string siblingProgram(const std::string& self, const char* name)
{
    return self.substr(0, self.rfind('/') + 1) + name;
}

struct Timing {
    double wall = -1; // ms
    double cpu = -1;  // ms of user and system time
    long peakKilobytes = -1;
};

double milliseconds(const timeval& time)
{
    return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
}

double threadCpuMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs argv with stdout on /dev/null; wall and CPU time, or -1 on failure.
// CPU time counts only what the process itself did, so it stays put while
// the neighbours on a shared machine make the wall time wander.
Timing timeProcess(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const bool spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned)
        return {};
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    const double elapsed = millisecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {elapsed, milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime), usage.ru_maxrss};
}

// A list of the directory with the mask list; "*.*" is the list's own, and
// any other is listed by setting it.
void listWith(const std::string& maskList, marv::FileList& list)
{
    if (maskList == list.mask())
        list.reread();
    else
        list.setMask(maskList);
}

int rereadMode(const char* directory, const std::string& maskList)
{
    if (::chdir(directory) != 0)
        return 1;
    marv::FileList list;
    try {
        listWith(maskList, list);
    } catch (const marv::EOutOfResources&) {
        // A full list keeps what it took: that is the listing measured.
    }
    std::printf("%d\n", list.count());
    return list.count() > 0 ? 0 : 1;
}

void removeTree(const std::string& directory)
{
    const std::string command = "rm -rf '" + directory + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", directory.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--reread") == 0)
        return rereadMode(argv[2], argv[3]);

    long count = 100000;
    int runs = 11;
    long longMaskParts = 65000;
    const char* tmp = std::getenv("TMPDIR");
    std::string parent = tmp && *tmp ? tmp : "/tmp";
    std::string maskList = "*.*";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0)
            count = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--in") == 0)
            parent = argv[i + 1];
        else if (std::strcmp(argv[i], "--mask") == 0)
            maskList = argv[i + 1];
        else if (std::strcmp(argv[i], "--long-mask") == 0)
            longMaskParts = std::atol(argv[i + 1]);
    }

    std::string directory = parent + "/marv-bench-listing-XXXXXX";
    if (::mkdtemp(directory.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<std::string> names;
    char name[64];
    for (long i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "IMG_%06ld.JPG", i);
        names.emplace_back(name);
        const int fd = ::open((directory + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("create");
            removeTree(directory);
            return 1;
        }
        ::close(fd);
    }

    struct Contender {
        const char* label;
        std::vector<std::string> command;
        std::function<void()> inProcess;
        std::vector<double> processTimes;
        std::vector<double> processCpuTimes;
        std::vector<double> inProcessTimes;
        std::vector<double> inProcessCpuTimes;
    };
    const std::string self = selfPath();
    std::vector<Contender> contenders;
    contenders.push_back({ "reread", { self, "--reread", directory, maskList },
                           [&] {
                               if (::chdir(directory.c_str()) != 0)
                                   std::abort();
                               marv::FileList list;
                               listWith(maskList, list);
                           },
                           {}, {}, {}, {} });
    contenders.push_back({ "bare readdir+sort", { siblingProgram(self, "marv_bench_bare_listing"), directory },
                           [&] { marv::bench::bareReaddirSort(directory.c_str()); }, {}, {}, {}, {} });
    contenders.push_back({ "ls -1", { "ls", "-1", directory }, {}, {}, {}, {}, {} });

    for (Contender& contender : contenders) // warm the caches once
        if (timeProcess(contender.command).wall < 0) {
            std::fprintf(stderr, "%s failed\n", contender.label);
            removeTree(directory);
            return 1;
        }
    for (int round = 0; round < runs; ++round) {
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            Contender& contender = contenders[(k + std::size_t(round)) % contenders.size()];
            const Timing timing = timeProcess(contender.command);
            contender.processTimes.push_back(timing.wall);
            contender.processCpuTimes.push_back(timing.cpu);
            if (contender.inProcess) {
                const Clock::time_point start = Clock::now();
                const double cpuStart = threadCpuMilliseconds();
                contender.inProcess();
                contender.inProcessCpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
                contender.inProcessTimes.push_back(millisecondsSince(start));
            }
        }
    }

    // The mask list of 65,000 "*" parts (130 KB, about the most one
    // argument can carry) over the same names: the list fills up to its
    // limit and the re-read ends with EOutOfResources. Its own process, so
    // that its peak memory is its own.
    std::vector<Timing> longMaskTimes;
    std::string longMask;
    if (longMaskParts > 0) {
        longMask = "*";
        for (long i = 1; i < longMaskParts; ++i)
            longMask += ";*";
        for (int round = 0; round < std::min(runs, 3); ++round)
            longMaskTimes.push_back(timeProcess({ self, "--reread", directory, longMask }));
    }
    removeTree(directory);

    // The matcher alone, on names already in memory: the listing's share
    // that the mask rule decides, without the noise of the file system.
    std::vector<marv::MaskPattern> patterns;
    for (const std::string& part : marv::splitMaskList(maskList))
        patterns.emplace_back(part);
    double matcherBest = 1e300;
    std::size_t matched = 0;
    for (int round = 0; round < std::max(runs, 3) * 3; ++round) {
        const double start = threadCpuMilliseconds();
        matched = 0;
        marv::MaskSubject subject;
        for (const std::string& each : names) {
            subject.take(each);
            for (const marv::MaskPattern& pattern : patterns)
                matched += pattern.matches(subject) ? 1 : 0;
        }
        matcherBest = std::min(matcherBest, threadCpuMilliseconds() - start);
    }

    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
        locale = std::getenv("LANG");
    std::printf("listing %ld names in %s with \"%s\" (%d rounds, medians; LC_ALL/LANG=%s)\n", count,
                parent.c_str(), maskList.c_str(), runs, locale && *locale ? locale : "unset");
    const double bareProcess = median(contenders[1].processTimes);
    const double lsProcess = median(contenders[2].processTimes);
    const double bareInProcess = median(contenders[1].inProcessTimes);
    std::printf("%-20s %12s %10s %10s %14s %10s\n", "", "process ms", "x bare", "x ls -1", "in-process ms",
                "x bare");
    for (const Contender& contender : contenders) {
        const double process = median(contender.processTimes);
        std::printf("%-20s %12.1f %10.2f %10.2f", contender.label, process, process / bareProcess,
                    process / lsProcess);
        if (!contender.inProcessTimes.empty()) {
            const double inside = median(contender.inProcessTimes);
            std::printf(" %14.1f %10.2f", inside, inside / bareInProcess);
        }
        std::printf("\n");
    }
    std::printf("%-20s %12s %10s %10s %14s %10s\n", "CPU time", "process ms", "x bare", "x ls -1", "in-process ms",
                "x bare");
    const double bareCpu = median(contenders[1].processCpuTimes);
    const double lsCpu = median(contenders[2].processCpuTimes);
    const double bareInProcessCpu = median(contenders[1].inProcessCpuTimes);
    for (const Contender& contender : contenders) {
        const double cpu = median(contender.processCpuTimes);
        std::printf("%-20s %12.1f %10.2f %10.2f", contender.label, cpu, cpu / bareCpu, cpu / lsCpu);
        if (!contender.inProcessCpuTimes.empty()) {
            const double inside = median(contender.inProcessCpuTimes);
            std::printf(" %14.1f %10.2f", inside, inside / bareInProcessCpu);
        }
        std::printf("\n");
    }
    std::printf("matcher alone (thread CPU, best of %d): %.2f ms for %ld names (%zu matches), %.1f ns a name\n",
                std::max(runs, 3) * 3, matcherBest, count, matched, matcherBest * 1e6 / double(std::max(count, 1L)));
    if (!longMaskTimes.empty()) {
        std::vector<double> walls, cpus;
        long peak = 0;
        for (const Timing& timing : longMaskTimes) {
            walls.push_back(timing.wall);
            cpus.push_back(timing.cpu);
            peak = std::max(peak, timing.peakKilobytes);
        }
        std::printf("long mask (%ld \"*\" parts, %zu bytes): re-read %.0f ms wall, %.0f ms CPU, peak %.0f MiB "
                    "(the list is full at %zu entries)\n",
                    longMaskParts, longMask.size(), median(walls), median(cpus), double(peak) / 1024.0,
                    marv::ListLimit{}.entries);
    }
    const double rereadProcess = median(contenders[0].processTimes);
    std::printf("goals: reread <= 1.3x bare (%s), reread <= ls -1 (%s)\n",
                rereadProcess <= 1.3 * bareProcess ? "met" : "missed",
                rereadProcess <= lsProcess ? "met" : "missed");
    return 0;
}
