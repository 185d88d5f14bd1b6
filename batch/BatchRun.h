// The one rename run of the window and the command line: the core run over a
// snapshot of names in the process's current directory, which stays the
// directory that was listed. Before the first rename, and after a rename
// whenever a watch saw the directory's path change, the path is looked up
// again; the batch goes on only while it still leads to that same directory
// (device and inode) and may still be entered.
//
//   BatchRun batch(list.directory());
//   try {
//       batch.run(names, request, &observer);
//   } catch (const EInOutError&) {
//       if (batch.stop() == BatchStop::DirectoryReplaced)
//           ...; // another directory stands at the path now
//       throw;
//   }
#pragma once

#include "core/RenameRun.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace marv {

// Where and why a batch ended before its last name.
enum class BatchStop {
    None,              // it ran to its end (or did not run)
    RenameFailed,      // a rename failed; the observer was told of it
    DirectoryGone,     // nothing, or no directory, stands at the path any more
    DirectoryReplaced, // another directory stands at the path
    ReentryFailed,     // the path leads to the directory, which may not be entered now
};

class BatchRun {
public:
    // `directory`: the listed directory as the system reported it (an
    // absolute path); the process's current directory must be that directory.
    explicit BatchRun(std::string directory);

    // Renames each of `names` (every entry once, in order) to its new name,
    // as the core run does, with `observer` handed on to it unchanged.
    // The process never leaves the directory it is in: when the path leads
    // elsewhere nothing is entered. Raises EInOutError where the batch ends
    // early: the failed rename's code; "File not found" when another
    // directory stands at the path; the code of the re-entry's failure when
    // the path leads nowhere or may not be entered. Other exceptions of the
    // observer pass unchanged and leave stop() at None. An empty list does
    // nothing at all, not even a look-up. A stop that the observer asks for
    // ends the batch between two renames; the outcome tells where.
    [[nodiscard]] RunOutcome run(const NameList& names, const RenameRequest& request,
                                 RenameObserver* observer = nullptr);

    [[nodiscard]] bool renamedAny() const { return m_renamed > 0; }
    [[nodiscard]] BatchStop stop() const { return m_stop; }
    // The errno value of the re-entry that ended the batch (DirectoryGone,
    // ReentryFailed); 0 otherwise.
    [[nodiscard]] int reentryErrno() const { return m_reentryErrno; }
    [[nodiscard]] const std::string& directory() const { return m_directory; }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Looks the path up and enters what it leads to only when that is the
    // directory the batch started in; raises where it cannot.
    void reenter(const Identity& startedIn);
    [[noreturn]] void stopWith(BatchStop stop, int errnoValue);

    std::string m_directory;
    std::size_t m_renamed = 0;
    BatchStop m_stop = BatchStop::None;
    int m_reentryErrno = 0;
};

} // namespace marv
