// Start-up to the first painted window, and peak resident memory, of the
// program against the floor (an empty Qt main window), side by side.
//
// usage: ui_startup_bench RUNS DIR NAMES_BYTES PROGRAM...
//   Each PROGRAM is started RUNS times in DIR, in rotating order, with
//   MARV_PAINT_FD set (see ui_paint_probe.cpp). The first PROGRAM is the floor.
//   Prints per program the median time and peak RSS, and the ratios to the
//   floor; the memory goal allows twice NAMES_BYTES (the bytes of the names in
//   DIR) on top of the floor.
//   With MARV_BARE_LISTING set to a program that lists DIR with one bare
//   readdir+sort (marv_bench_bare_listing), that is timed RUNS times too and
//   the start-up goal printed: the program within the floor plus 1.2x it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Sample {
    double milliseconds = 0;
    long maxRssKiB = 0;
};

Sample runOnce(const char* program, const char* directory)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::chdir(directory) != 0)
            std::_Exit(126);
        const std::string fd = std::to_string(pipeFds[1]);
        ::setenv("MARV_PAINT_FD", fd.c_str(), 1);
        ::execl(program, program, static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(pipeFds[1]);
    char painted = 0;
    ssize_t got;
    do
        got = ::read(pipeFds[0], &painted, 1);
    while (got < 0 && errno == EINTR);
    const auto end = std::chrono::steady_clock::now();
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (got != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not paint (status %d)\n", program, status);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

template <class T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall time of `program DIR` to its exit.
double bareListingMilliseconds(const char* program, const char* directory)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::freopen("/dev/null", "w", stdout) == nullptr)
            std::_Exit(126);
        ::execl(program, program, directory, static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed in %s (status %d)\n", program, directory, status);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s RUNS DIR NAMES_BYTES FLOOR PROGRAM...\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const char* directory = argv[2];
    const double namesKiB = std::atof(argv[3]) / 1024.0;
    const int programs = argc - 4;
    std::vector<std::vector<double>> times(static_cast<std::size_t>(programs));
    std::vector<std::vector<long>> rss(static_cast<std::size_t>(programs));

    const char* bare = std::getenv("MARV_BARE_LISTING");
    std::vector<double> bareTimes;
    runOnce(argv[4], directory); // warm the caches (fonts, libraries) once
    for (int round = 0; round < runs; ++round) {
        for (int k = 0; k < programs; ++k) {
            const int p = (k + round) % programs;
            const Sample sample = runOnce(argv[4 + p], directory);
            times[std::size_t(p)].push_back(sample.milliseconds);
            rss[std::size_t(p)].push_back(sample.maxRssKiB);
        }
        // Interleaved with the start-ups, so that both see the same load.
        if (bare != nullptr && *bare != '\0')
            bareTimes.push_back(bareListingMilliseconds(bare, directory));
    }

    const double floorMs = median(times[0]);
    const double floorKiB = double(median(rss[0]));
    for (int p = 0; p < programs; ++p) {
        const double ms = median(times[std::size_t(p)]);
        const double kib = double(median(rss[std::size_t(p)]));
        std::printf("  %-22s first paint %7.1f ms (%.2fx)   peak RSS %7.0f KiB (%.2fx", baseName(argv[4 + p]).c_str(),
                    ms, ms / floorMs, kib, kib / floorKiB);
        if (p > 0)
            std::printf("; goal floor + 2x names = %.0f KiB: %s; over the floor: %.2fx names", floorKiB + 2 * namesKiB,
                        kib <= floorKiB + 2 * namesKiB ? "met" : "MISSED", (kib - floorKiB) / namesKiB);
        std::printf(")\n");
    }
    if (!bareTimes.empty()) {
        const double bareMs = median(bareTimes);
        const double goalMs = floorMs + 1.2 * bareMs;
        std::printf("  bare readdir+sort     %7.1f ms\n", bareMs);
        for (int p = 1; p < programs; ++p) {
            const double ms = median(times[std::size_t(p)]);
            std::printf("  %-22s start-up goal floor + 1.2x bare = %.1f ms: %s (over the floor: %.2fx bare)\n",
                        baseName(argv[4 + p]).c_str(), goalMs, ms <= goalMs ? "met" : "MISSED",
                        (ms - floorMs) / bareMs);
        }
    }
    return 0;
}
