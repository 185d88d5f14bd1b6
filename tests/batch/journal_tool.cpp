// A journaled batch and its undo as separate processes, for tests that must
// stop them from outside (strace holds a system call, the test kills the
// process) or make a system call fail.
//   journal_tool batch [--lower] DIR SEARCH REPLACEMENT
//       lists DIR ("*"), journals the batch under $XDG_STATE_HOME, renames;
//       prints "ready PID" first, then "ok", "error code=C" or "journal error code=C".
//   journal_tool undo [--unstable] DIR
//       undoes the batch journaled for DIR; prints "undone N", "failed code=C undone=N"
//       or "journal STATUS".
// Exits 0 on success, 1 on a failed rename, 3 on a journal that could not be written or used.
#include "batch/BatchJournal.h"
#include "batch/JournalUndo.h"
#include "listing/Listing.h"
#include "core/Exception.h"
#include "core/RenameRun.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s batch [--lower] DIR SEARCH REPLACEMENT | undo [--unstable] DIR\n", program);
    return 2;
}

int batch(marv::RenameRequest request, const char* directory)
{
    std::printf("ready %ld\n", static_cast<long>(::getpid()));
    std::fflush(stdout);
    if (::chdir(directory) != 0) {
        std::perror(directory);
        return 2;
    }
    // As the command line lists and journals: packed, the inode numbers from the listing.
    marv::NameList names;
    std::vector<std::uint64_t> inodes;
    marv::listCurrentDirectoryInto(names, inodes, {"*"});
    try {
        [[maybe_unused]] const std::string journal
            = marv::writeBatchJournal(marv::journalDirectory(), names, inodes, request);
    } catch (const marv::EInOutError& error) {
        std::printf("journal error code=%d\n", error.code());
        return 3;
    }
    try {
        marv::renameRun(names, request, [] { });
    } catch (const marv::EInOutError& error) {
        std::printf("error code=%d\n", error.code());
        return 1;
    }
    std::printf("ok\n");
    return 0;
}

int undo(marv::InodeStability stability, const char* directory)
{
    if (::chdir(directory) != 0) {
        std::perror(directory);
        return 2;
    }
    const marv::JournalUndoOutcome outcome =
        marv::undoJournaledBatch(marv::journalDirectory(), stability, marv::UndoMode::Rename);
    if (outcome.journal.status != marv::JournalStatus::Read) {
        std::printf("journal %d\n", static_cast<int>(outcome.journal.status));
        return 3;
    }
    if (!outcome.result.ok()) {
        std::printf("failed code=%d undone=%zu\n", outcome.result.failure->result.code, outcome.result.undone);
        return 1;
    }
    std::printf("undone %zu\n", outcome.result.undone);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage(argv[0]);
    const std::string mode = argv[1];
    int arg = 2;
    if (mode == "batch") {
        marv::RenameRequest request;
        if (std::strcmp(argv[arg], "--lower") == 0) {
            request.lowerCase = marv::LowerCase::On;
            ++arg;
        }
        if (argc - arg != 3)
            return usage(argv[0]);
        request.search = argv[arg + 1];
        request.replacement = argv[arg + 2];
        return batch(request, argv[arg]);
    }
    if (mode == "undo") {
        marv::InodeStability stability = marv::InodeStability::Stable;
        if (std::strcmp(argv[arg], "--unstable") == 0) {
            stability = marv::InodeStability::Unstable;
            ++arg;
        }
        if (argc - arg != 1)
            return usage(argv[0]);
        return undo(stability, argv[arg]);
    }
    return usage(argv[0]);
}
