// The command line's undo of the last batch journaled for the current
// directory: the journal is read and checked whole before anything is
// renamed; a journal that is missing, damaged, of another format version or
// of another directory renames nothing.
//
//   const JournalUndoOutcome outcome = undoJournaledBatch(journalDirectory(), stability, UndoMode::Rename);
//   if (outcome.journal.status != JournalStatus::Read)
//       report(english(journalProblem(outcome.journal, outcome.journalPath))); // exit status 2
//   else if (!outcome.result.ok())
//       report(*outcome.result.failure);                                    // exit status 1
#pragma once

#include "batch/BatchJournal.h"
#include "batch/BatchUndo.h"

#include <string>

namespace marv {

enum class UndoMode { Rename, DryRun };

struct [[nodiscard]] JournalUndoOutcome {
    std::string journalPath;
    JournalReadResult journal; // with one that was read, its batch's pairs are the plan's
    UndoPlan plan;             // with a journal that was read
    UndoResult result;  // with a journal that was read and UndoMode::Rename
};

// Finds the journal of the current directory in `journalDirectory`, checks
// it, plans the undo of its batch and, unless `mode` is DryRun, carries it
// out, its renames recording their steps in `steps`. Raises EInOutError when
// the current directory cannot be examined.
[[nodiscard]] JournalUndoOutcome undoJournaledBatch(const std::string& journalDirectory, InodeStability stability, UndoMode mode,
                                      RenameObserver* observer = nullptr, StepRecorder* steps = nullptr);

} // namespace marv
