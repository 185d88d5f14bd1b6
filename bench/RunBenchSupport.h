// What the rename-run benchmarks share: timing a pass in wall and thread CPU
// time, the physical floor of a batch (one renameat2 NOREPLACE per name), the
// plain listing the floor starts from (and the same packed for the run),
// medians, and the scratch directory of files the passes rename.
//
//   const marv::bench::PassTime floor = marv::bench::timed([&] {
//       marv::bench::renameFloor(marv::bench::listNames(), "file", "item");
//   });
#pragma once

#include "core/NameList.h"

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace marv::bench {

struct PassTime {
    double wall = 0;
    double cpu = 0; // of this thread: it leaves out the time other programs hold the CPU
    PassTime& operator+=(const PassTime& other)
    {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

inline double milliseconds(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Body>
PassTime timed(Body&& body)
{
    const double wall = milliseconds(CLOCK_MONOTONIC);
    const double cpu = milliseconds(CLOCK_THREAD_CPUTIME_ID);
    body();
    return {milliseconds(CLOCK_MONOTONIC) - wall, milliseconds(CLOCK_THREAD_CPUTIME_ID) - cpu};
}

// The names of the current directory, unhidden, in byte order: the listing
// the floor pays for.
inline std::vector<std::string> listNames()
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

// The same listing packed, as the run takes its names: no string per name.
inline NameList listNamesPacked()
{
    NameList names;
    DIR* dir = ::opendir(".");
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.append(entry->d_name);
    }
    ::closedir(dir);
    NameList::Starts starts = names.takeStarts();
    std::sort(starts.begin(), starts.end(),
              [&](std::uint32_t left, std::uint32_t right) { return std::strcmp(names.at(left), names.at(right)) < 0; });
    names.replaceStarts(std::move(starts));
    return names;
}

// The floor: one renameat2 NOREPLACE per name, the new name made by the
// cheapest edit that does the same change (every name starts with `from`,
// which becomes `to` of the same length).
inline void renameFloor(const std::vector<std::string>& names, const char* from, const char* to)
{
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
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// For nftw(FTW_DEPTH | FTW_PHYS): removes each entry of a scratch tree.
inline int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    return 0;
}

// A fresh directory under `parent`, made the current one and removed with
// everything in it when the benchmark ends. Exits on failure: a benchmark
// that cannot make its scratch directory has nothing to measure.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const char* parent)
    {
        std::string made = std::string(parent) + "/marv-bench-XXXXXX";
        char resolved[PATH_MAX];
        if (::mkdtemp(made.data()) == nullptr || ::realpath(made.c_str(), resolved) == nullptr
            || ::chdir(resolved) != 0) {
            std::perror(parent);
            std::exit(1);
        }
        m_path = resolved;
    }
    ~ScratchDirectory()
    {
        [[maybe_unused]] const int ignored = ::chdir("/");
        ::nftw(m_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return m_path; }

    // Makes the current directory hold exactly `count` empty files
    // "file0000000.dat"... (each pass renames them back to these names).
    void holdFiles(int count)
    {
        for (; m_files < count; ++m_files) {
            char name[64];
            std::snprintf(name, sizeof name, "file%07d.dat", m_files);
            ::close(::open(name, O_CREAT | O_WRONLY | O_EXCL, 0644));
        }
        for (; m_files > count; --m_files) {
            char name[64];
            std::snprintf(name, sizeof name, "file%07d.dat", m_files - 1);
            ::unlink(name);
        }
    }

private:
    std::string m_path;
    int m_files = 0;
};

// How many rounds of passes a size gets: fewer for the large ones.
inline int roundsFor(int count) { return count >= 100000 ? 7 : 11; }

} // namespace marv::bench
