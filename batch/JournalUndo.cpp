#include "batch/JournalUndo.h"

#include "batch/StateOwnership.h"
#include "sys/CurrentDirectory.h"
#include "volumes/VolumeIdentity.h"

namespace marv {

JournalUndoOutcome undoJournaledBatch(const std::string& journalDirectory, InodeStability stability, UndoMode mode,
                                      RenameObserver* observer, StepRecorder* steps)
{
    JournalUndoOutcome outcome;
    const DirectoryIdentity here = identityOfCurrentDirectory();
    outcome.journalPath = journalPathFor(journalDirectory, here);
    if (const StateRefusal refused = checkStateFolder(journalDirectory)) {
        outcome.journal.status = JournalStatus::NotOurs;
        outcome.journal.refusal = refused.text();
        return outcome;
    }
    outcome.journal = readJournal(outcome.journalPath, here);
    if (outcome.journal.status != JournalStatus::Read)
        return outcome;
    // Device and inode numbers are reused (a FUSE volume's root is inode 1 on
    // the next mount's device number): the volume's own identity decides.
    const VolumeIdentity volumeHere = volumeIdentityOf(currentDirectory());
    if (!isSameVolume(outcome.journal.batch.volume, volumeHere)) {
        outcome.journal.status = JournalStatus::OtherVolume;
        outcome.journal.volumeHere = volumeHere.uuid;
        return outcome;
    }
    // Without birth times an inode number given again to a directory made
    // later (the old one deleted) matches too: its path tells it apart.
    if (!journalBelongsHere({outcome.journal.batch.directory, outcome.journal.batch.volume}, here, volumeHere)) {
        outcome.journal.status = JournalStatus::OtherDirectory;
        return outcome;
    }
    outcome.plan = planUndo(outcome.journal.batch, stability);
    if (mode == UndoMode::Rename)
        outcome.result = carryOut(outcome.plan, observer, steps);
    return outcome;
}

} // namespace marv
