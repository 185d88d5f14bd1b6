// The one rename run of the window and the command line: the core run over a
// snapshot of names in the process's current directory, which stays the
// directory that was listed. Before the first rename, and after a rename
// whenever a watch saw the directory's path change, the path is looked up
// again; the batch goes on only while it still leads to that same directory
// (device and inode) and may still be entered.
//
//   BatchRun batch(list.directory(), &stepLog);
//   try {
//       batch.run(names, request, &observer);
//   } catch (const EInOutError& error) {
//       if (error.cause() == InOutCause::DirectoryReplaced)
//           ...; // another directory stands at the path now
//       throw;
//   }
#pragma once

#include "core/Exception.h"
#include "core/RenameRun.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace marv {

class BatchRun {
public:
    // `directory`: the listed directory as the system reported it (an
    // absolute path); the process's current directory must be that directory.
    // `steps`: where its renames record their steps (the process's step log).
    explicit BatchRun(std::string directory, StepRecorder* steps = nullptr);

    // Renames each of `names` (every entry once, in order) to its new name,
    // as the core run does, with `observer` handed on to it unchanged.
    // The process never leaves the directory it is in: when the path leads
    // elsewhere nothing is entered. Raises EInOutError where the batch ends
    // early, its cause() telling where: the failed rename's code
    // (RenameFailed, with the names; an EInOutError of the observer counts as
    // one too); "File not found" when another directory stands at the path
    // (DirectoryReplaced); the code of the re-entry's failure when the path
    // leads nowhere or may not be entered (DirectoryGone, ReentryFailed, with
    // the errno value and the directory). Other exceptions of the observer
    // pass unchanged. An empty list does nothing at all, not even a look-up.
    // A stop that the observer asks for ends the batch between two renames;
    // the outcome tells where.
    [[nodiscard]] RunOutcome run(const NameList& names, const RenameRequest& request,
                                 RenameObserver* observer = nullptr);

    [[nodiscard]] bool renamedAny() const { return m_renamed > 0; }
    [[nodiscard]] const std::string& directory() const { return m_directory; }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Looks the path up and enters what it leads to only when that is the
    // directory the batch started in; raises where it cannot.
    void reenter(const Identity& startedIn);
    [[noreturn]] void stopWith(InOutCause cause, int errnoValue) const;

    std::string m_directory;
    StepRecorder* m_steps;
    std::size_t m_renamed = 0;
};

} // namespace marv
