// The window's undo (Edit > Undo Rename's walk, LastBatch::undo) of a batch
// the command line did in DIR: the peak resident memory the undo adds to the
// window's own, against undo's goal of twice the journal's size plus 16 MB.
//
// usage: ui_undo_memory_bench DIR   (a batch journaled for DIR in $XDG_STATE_HOME;
//                                    QT_QPA_PLATFORM=offscreen, or under Xvfb)
// Prints: journal bytes, peak KiB before the undo, peak KiB after it, undone.
#include "WindowBenchSupport.h"

#include "batch/BatchJournal.h"
#include "ui/LastBatch.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long peakKiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2 || ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string journal = marv::journalHere(marv::journalDirectory()).path;
    struct stat info {};
    if (::stat(journal.c_str(), &info) != 0) {
        std::fprintf(stderr, "no journal %s\n", journal.c_str());
        return 2;
    }
    marv::bench::OpenWindow window;
    const long before = peakKiB();
    const marv::LastBatch::Undone undone = marv::LastBatch::of(*window)->undo(window->filebox->directory());
    const long after = peakKiB();
    std::printf("%lld %ld %ld %zu\n", static_cast<long long>(info.st_size), before, after, undone.undone);
    return 0;
}
