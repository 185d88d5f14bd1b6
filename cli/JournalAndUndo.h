// The command line's batch journal and its undo: writing the journal before a
// batch's first rename, and `--undo`, which puts back the last batch
// journaled for a directory. Apart from the batch itself, whose model of the
// directory must not meet the journal's record of it in one file.
//
//   if (!journalBatch(names, inodes, request, reporter)) return ExitStatus::Trouble; // nothing renamed
//   ...
//   return undoLastBatch(currentDirectory(), RunMode::Rename, reporter);
#pragma once

#include "cli/CommandLine.h"
#include "core/NameList.h"
#include "core/RenameOperation.h"
#include "core/RenameRun.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marv {

// Where the journal and the undo say what they did and what went wrong.
class JournalReporter {
public:
    virtual ~JournalReporter() = default;
    // A rename the undo did (or, with -n, would do): the batch's new name back to the listed one.
    virtual void undone(const std::string& fromName, const std::string& toName) = 0;
    virtual void undoFailed(const std::string& fromName, const std::string& toName, const RenameResult& result) = 0;
    // A message for the user, names escaped already, without the program's name.
    virtual void problem(const std::string& text) = 0;
};

// Writes the journal of the batch that renameRun(names, request) is about to
// carry out in the current directory, `inodes` as the listing gave them.
// False, after telling `reporter` which journal could not be written and
// that --no-journal goes without one, when it cannot be written.
[[nodiscard]] bool journalBatch(const NameList& names, const std::vector<std::uint64_t>& inodes,
                                const RenameRequest& request, JournalReporter& reporter);

// Puts back (DryRun: plans and reports) the last batch journaled for the
// current directory, found at `directory`, by the inode rule of its volume.
// Gives the exit status: 0 when undone in full (the journal is then
// removed), 1 at the first step that fails (the journal stays for another
// try), 2 when there is no journal or it cannot be used (nothing renamed).
// Its renames record their steps in `steps`.
[[nodiscard]] int undoLastBatch(const std::string& directory, RunMode mode, JournalReporter& reporter,
                                StepRecorder* steps);

} // namespace marv
