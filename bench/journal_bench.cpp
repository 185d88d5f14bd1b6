// What journaling a batch costs against the batch itself: for COUNT files
// in a fresh directory under WORK_PARENT (tmpfs for the figures), the run
// (list once, then renameRun) and, in the same passes, the journal the
// command line writes before it (writeBatchJournal: the inode numbers from
// one pass over the directory, the new names, encoding, write, fsync,
// rename, fsync of the folder) into a folder under JOURNAL_PARENT. Apart,
// on the same names: the inode pass alone, and writing a journal of pairs
// already at hand (writeJournal of a record). The floor the other
// benchmarks use, a plain renameat2 loop over the same listing, is timed in
// alternation.
//
//   marv_bench_journal WORK_PARENT JOURNAL_PARENT COUNT...
//
// "+listed" is writeBatchJournal with the inode numbers handed over, as a
// listing that keeps each entry's d_ino would give them. Prints medians of
// wall time and of the thread's CPU time, which the other programs on a
// shared machine disturb less, and the journal's share of the run.
#include "batch/BatchJournal.h"
#include "batch/BatchRecord.h"
#include "listing/Listing.h"
#include "core/RenameRun.h"
#include "RunBenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using marv::bench::median;
using marv::bench::removeEntry;
using marv::bench::timed;
using Time = marv::bench::PassTime;

struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    void add(const Time& t)
    {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    Time medians() const { return {median(wall), median(cpu)}; }
};

std::vector<std::string> listNames()
{
    marv::NameList listed;
    marv::listCurrentDirectoryInto(listed, {"*"});
    return listed.toStrings();
}

Time floorPass(const char* from, const char* to)
{
    return timed([&] { marv::bench::renameFloor(listNames(), from, to); });
}

struct Pass {
    Time run;
    Time journal;
};

enum class InodeSource { OwnPass, Listing };

// With InodeSource::Listing the inode numbers are taken before the clock
// starts, as a listing that keeps d_ino would hand them over.
Pass journaledPass(const char* from, const char* to, const std::string& journalFolder, InodeSource source)
{
    Pass pass;
    const marv::RenameRequest request {from, to, marv::LowerCase::Off};
    std::vector<std::string> names;
    pass.run += timed([&] { names = listNames(); });
    // Packed off the clock: the command line lists into packed names at once.
    const marv::NameList packed = marv::NameList::of(names);
    if (source == InodeSource::Listing) {
        const std::vector<std::uint64_t> inodes = marv::listedInodes(packed);
        pass.journal = timed([&] { [[maybe_unused]] const auto path = marv::writeBatchJournal(journalFolder, packed, inodes, request); });
    } else {
        pass.journal = timed([&] {
            [[maybe_unused]] const auto path
                = marv::writeBatchJournal(journalFolder, packed, marv::listedInodes(packed), request);
        });
    }
    pass.run += timed([&] { marv::renameRun(packed, request, [] { }); });
    return pass;
}

std::string freshDirectory(const std::string& parent)
{
    std::string dir = parent + "/marv-journal-bench-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror(parent.c_str());
        std::exit(1);
    }
    return dir;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WORK_PARENT JOURNAL_PARENT COUNT...\n", argv[0]);
        return 2;
    }
    const std::string work = freshDirectory(argv[1]);
    const std::string journalRoot = freshDirectory(argv[2]);
    const std::string journalFolder = journalRoot + "/marvolettiskand";
    if (::chdir(work.c_str()) != 0)
        return 1;
    std::printf("journal of a batch vs the batch: files in %s, journal in %s\n", argv[1], argv[2]);
    std::printf("(medians of alternating passes, milliseconds of wall time / of the thread's CPU time;\n"
                " journal = writeBatchJournal; inodes = its pass over the directory alone;\n"
                " write = writeJournal of pairs at hand: encode, write, fsync, rename, fsync of the folder)\n");
    std::printf("%7s %15s %15s %15s %15s %15s %15s %17s %17s %17s\n", "files", "floor", "run", "journal", "+listed",
                "inodes", "write", "journal/run", "+listed/run", "write/run");
    int created = 0;
    for (int a = 3; a < argc; ++a) {
        const int count = std::atoi(argv[a]);
        for (; created < count; ++created) {
            char name[64];
            std::snprintf(name, sizeof name, "file%07d.dat", created);
            ::close(::open(name, O_CREAT | O_WRONLY | O_EXCL, 0644));
        }
        const int rounds = count >= 100000 ? 7 : 11;
        Series floors, runs, journals, handedOver, inodes, writes;
        floorPass("file", "item");
        floorPass("item", "file"); // warm the caches
        for (int r = 0; r < rounds; ++r) {
            floors.add(floorPass("file", "item"));
            Pass pass = journaledPass("item", "file", journalFolder, InodeSource::OwnPass);
            runs.add(pass.run);
            journals.add(pass.journal);
            pass = journaledPass("file", "item", journalFolder, InodeSource::Listing);
            runs.add(pass.run);
            handedOver.add(pass.journal);
            const std::vector<std::string> names = listNames();
            const marv::NameList packed = marv::NameList::of(names);
            inodes.add(timed([&] { [[maybe_unused]] const auto numbers = marv::listedInodes(packed); }));
            const marv::BatchRecord record = marv::recordBatch(packed, {"item", "file", marv::LowerCase::Off});
            writes.add(timed([&] { marv::writeJournal(marv::journalPathFor(journalFolder, record.directory), record); }));
            floors.add(floorPass("item", "file"));
        }
        const Time floor = floors.medians(), run = runs.medians(), journal = journals.medians(),
                   listed = handedOver.medians(), inode = inodes.medians(), write = writes.medians();
        const auto both = [](const Time& t) {
            char text[48];
            std::snprintf(text, sizeof text, "%.1f/%.1f", t.wall, t.cpu);
            return std::string(text);
        };
        const auto share = [&](const Time& t) {
            char text[48];
            std::snprintf(text, sizeof text, "%.2f%%/%.2f%%", 100 * t.wall / run.wall, 100 * t.cpu / run.cpu);
            return std::string(text);
        };
        std::printf("%7d %15s %15s %15s %15s %15s %15s %17s %17s %17s\n", count, both(floor).c_str(), both(run).c_str(),
                    both(journal).c_str(), both(listed).c_str(), both(inode).c_str(), both(write).c_str(),
                    share(journal).c_str(), share(listed).c_str(), share(write).c_str());
        std::fflush(stdout);
    }
    [[maybe_unused]] const int ignored = ::chdir("/");
    ::nftw(work.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    ::nftw(journalRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
