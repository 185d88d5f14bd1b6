#include "batch/JournalUndo.h"

#include "batch/StateOwnership.h"
#include "sys/CurrentDirectory.h"
#include "volumes/VolumeIdentity.h"

namespace marv {

JournalUndoOutcome undoJournaledBatch(const std::string& journalDirectory, InodeStability stability, UndoMode mode,
                                      RenameObserver* observer, StepRecorder* steps)
{
    JournalUndoOutcome outcome;
    JournalHere here = journalHere(journalDirectory);
    here.stability = stability;
    here.path = journalPathFor(journalDirectory, here.directory, here.volume, stability);
    outcome.journalPath = here.path;
    if (const StateRefusal refused = checkStateFolder(journalDirectory)) {
        outcome.journal.status = JournalStatus::NotOurs;
        outcome.journal.refusal = refused.words();
        return outcome;
    }
    outcome.journal = readJournal(outcome.journalPath, here.directory);
    // A journal an earlier version wrote, under the directory's numbers.
    const std::string byNumbers = journalPathFor(journalDirectory, here.directory);
    if (outcome.journal.status == JournalStatus::Missing && byNumbers != outcome.journalPath) {
        JournalReadResult older = readJournal(byNumbers, here.directory);
        if (older.status != JournalStatus::Missing) {
            outcome.journal = std::move(older);
            outcome.journalPath = byNumbers;
        }
    }
    if (outcome.journal.status != JournalStatus::Read)
        return outcome;
    // Device and inode numbers are reused (a FUSE volume's root is inode 1 on
    // the next mount's device number): the volume's own identity decides.
    if (!isSameVolume(outcome.journal.batch.volume, here.volume)) {
        outcome.journal.status = JournalStatus::OtherVolume;
        outcome.journal.volumeHere = here.volume.uuid;
        return outcome;
    }
    // After a remount the device number is another; without birth times an
    // inode number given again to a directory made later matches too.
    if (!journalBelongsHere({outcome.journal.batch.directory, outcome.journal.batch.volume}, here)) {
        outcome.journal.status = JournalStatus::OtherDirectory;
        return outcome;
    }
    // Found to be this directory: the plan compares it with the current one.
    outcome.journal.batch.directory = here.directory;
    outcome.plan = planUndo(std::move(outcome.journal.batch), stability);
    if (mode == UndoMode::Rename)
        outcome.result = carryOut(outcome.plan, observer, steps);
    return outcome;
}

} // namespace marv
