/*
 * Writes a batch's journal before the batch runs, and later puts the names back from it. Both ways
 * take the folder from journalDirectory(), so the undo looks where the batch wrote. The caller's
 * JournalReporter gets the pairs of names and the messages, while a caught Exception becomes false
 * or an exit status. The journal is removed only after an undo that finished in full.
 */
#include "cli/JournalAndUndo.h"

#include "cli/Batch.h"
#include "cli/Translation.h"
#include "batch/BatchJournal.h"
#include "batch/JournalUndo.h"
#include "core/NameDisplay.h"
#include "batch/UndoStability.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

namespace marv {
namespace {

// "the journal PATH" where its path is known, for messages.
std::string journalNamed(const std::string& path)
{
    // Escapes the path here, so callers pass it raw; an empty one stands for a path not yet found.
    return path.empty() ? std::string(tr("the journal")) : fill(tr("the journal %1"), {escapeForDisplay(path)});
}

// Hands the undo's renames and its failure on to the reporter.
class UndoObserver : public RenameObserver {
public:
    explicit UndoObserver(JournalReporter& reporter) : m_reporter(reporter) { }

    void renamed(const std::string& fromName, const std::string& toName) override
    {
        m_reporter.undone(fromName, toName);
    }
    void failed(const std::string& fromName, const std::string& toName, const RenameResult& result) override
    {
        m_reporter.undoFailed(fromName, toName, result);
    }

private:
    JournalReporter& m_reporter;
};

} // namespace

bool journalBatch(const NameList& names, const std::vector<std::uint64_t>& inodes, const RenameRequest& request,
                  JournalReporter& reporter)
{
    std::string path;
    try {
        const std::string folder = journalDirectory();
        // Set before the write, so that a failed write can name its file; when finding the folder
        // or the path throws, it is still empty and the message says just "the journal".
        path = journalHere(folder).path;
        static_cast<void>(writeBatchJournal(folder, names, inodes, request));
    } catch (const Exception& error) {
        reporter.problem(fill(tr("cannot write %1: %2 (with --no-journal the batch runs without one, and cannot be undone)"),
                              {journalNamed(path), tr(displayText(error.message()))}));
        return false;
    }
    return true;
}

int undoLastBatch(const std::string& directory, RunMode mode, JournalReporter& reporter, StepRecorder* steps)
{
    const InodeStability stability = inodeStabilityFor(directory);
    const UndoMode undoMode = mode == RunMode::DryRun ? UndoMode::DryRun : UndoMode::Rename;
    UndoObserver observer(reporter);
    JournalUndoOutcome outcome;
    try {
        outcome = undoJournaledBatch(journalDirectory(), stability, undoMode, &observer, steps);
    } catch (const EInOutError& error) {
        reporter.problem(fill(tr("cannot read %1: %2"), {escapeForDisplay(directory), tr(displayText(error.message()))}));
        return ExitStatus::Trouble;
    } catch (const Exception& error) {
        reporter.problem(fill(tr("cannot find the journal: %1"), {tr(displayText(error.message()))}));
        return ExitStatus::Trouble;
    }
    // An absent or unusable journal comes back as a status, not an exception, so this is tested
    // before the plan or the result is used.
    if (outcome.journal.status != JournalStatus::Read) {
        reporter.problem(fill(tr("%1; nothing renamed"),
                              {say(journalProblem(outcome.journal, escapeForDisplay(outcome.journalPath)))}));
        return ExitStatus::Trouble;
    }
    // A dry run reports from the plan: its steps first, then the one that stops it, if any, with
    // the same status as a failed real undo.
    if (undoMode == UndoMode::DryRun) {
        for (const UndoStep step : outcome.plan.steps())
            reporter.undone(std::string(step.fromName), std::string(step.toName));
        if (const std::optional<UndoFailure>& stop = outcome.plan.stop) {
            reporter.undoFailed(stop->fromName, stop->toName, stop->result);
            return ExitStatus::RenameFailed;
        }
        return ExitStatus::Success;
    }
    // Returns ahead of removeJournal, so that an undo that failed or was stopped can be tried
    // again from the same journal.
    if (!outcome.result.ok() || outcome.result.stopped)
        return ExitStatus::RenameFailed;
    // Undone in full: nothing is left to put back, and a journal kept would
    // let a second --undo move files that were renamed by hand since.
    try {
        removeJournal(outcome.journalPath);
    } catch (const Exception& error) {
        // The names are back by now, but the leftover journal still makes the status RenameFailed.
        reporter.problem(
            fill(tr("cannot remove %1: %2"), {journalNamed(outcome.journalPath), tr(displayText(error.message()))}));
        return ExitStatus::RenameFailed;
    }
    return ExitStatus::Success;
}

} // namespace marv
