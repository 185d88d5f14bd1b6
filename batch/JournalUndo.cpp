#include "batch/JournalUndo.h"

namespace marv {

JournalUndoOutcome undoJournaledBatch(const std::string& journalDirectory, InodeStability stability, UndoMode mode,
                                      RenameObserver* observer, StepRecorder* steps)
{
    JournalUndoOutcome outcome;
    const DirectoryIdentity here = identityOfCurrentDirectory();
    outcome.journalPath = journalPathFor(journalDirectory, here);
    outcome.journal = readJournal(outcome.journalPath, here);
    if (outcome.journal.status != JournalStatus::Read)
        return outcome;
    outcome.plan = planUndo(outcome.journal.batch, stability);
    if (mode == UndoMode::Rename)
        outcome.result = carryOut(outcome.plan, observer, steps);
    return outcome;
}

} // namespace marv
