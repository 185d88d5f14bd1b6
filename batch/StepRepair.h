// The repair of renames that a killed process left half-way: the next batch
// in a directory, an undo there, and the window when it first lists it call
// it before they look at the directory's names.
//
//   for (const RepairNote& note : repairInterruptedRenames(journalDirectory()))
//       tell(note.outcome == RepairOutcome::Repaired ? "repaired: " : "left alone: ", note.text);
//
// It reads the step logs (StepLog.h) of the current directory whose owner is
// gone (no flock held): found by the key its journal is named by (its
// volume's UUID and its inode or path there), which a remount keeps, and
// obeyed only when the place a log's head names is this directory on this
// volume (journalBelongsHere in BatchJournal.h). A log made under this
// directory's numbers on another volume (one that got the same device
// number) is reported, kept for that volume, and not obeyed. A log of
// version 1 names no volume: it is found by the numbers alone, so only
// until the volume is mounted again. It acts only where the directory still shows what
// a record says a step left, checked against the exact spellings the
// directory holds (volumes that ignore case find a file by other spellings):
//  - a second link: both names are entries, the same file (device and
//    inode), with two links or more: the new name goes;
//  - an empty placeholder: the name holds an empty regular file with the
//    inode recorded for the placeholder; or, where the kill came between
//    making it and recording its inode, an empty regular file modified no
//    earlier than the record (less FAT's 2 seconds), beside the file still
//    under its own name: it goes;
//  - a file under a temporary name: it gets its listed name back, without
//    replacing anything (a rename of its own, which records its own steps).
// Placeholders and links go first, temporary names after, so that a
// placeholder in the way of a name is gone when that name is given back.
// Where the volume keeps no inode numbers (VolumeRules.h), a placeholder is
// told by its name, emptiness and time and the file beside it, never by the
// recorded inode; where it does, a placeholder recorded before a remount
// is told by its inode on the same volume under its new device number.
// What does not match is left as it is and reported; the logs are then
// removed, unless the system refused a removal or a rename they call for,
// or a placeholder was written to since (it is kept, and reported): then
// they stay for the next time.
// Only the user's own logs are read (StateOwnership.h): when the folder or
// any log of the directory is not, nothing is repaired, every log is kept,
// and each refusal is a note (RepairOutcome::Refused), after which a caller
// renames nothing either.
#pragma once

#include "core/Phrase.h"

#include "core/RenameOperation.h"

#include <string>
#include <vector>

namespace marv {

enum class RepairOutcome { Repaired, LeftAlone, Refused };

// The note of a file left under the temporary name of a case change, whose
// name could not be given back.
extern const char* const kTemporaryNameLeft;

struct RepairNote {
    RepairOutcome outcome = RepairOutcome::Repaired;
    // Names escaped for display, e.g. "removed the empty file b.txt left by
    // an interrupted rename of a.txt", for the caller to give in the user's
    // language; text() is it in English.
    Phrase words;
    [[nodiscard]] std::string text() const { return english(words); }
};

// Repairs what the logs in `folder` record for the current directory; the
// repair's own renames record their steps in `steps` (the process's step
// log). Nothing to do (no folder, no log): no notes. Never raises: a log that
// cannot be read, or a directory whose entries cannot be read, is reported
// and kept.
[[nodiscard]] std::vector<RepairNote> repairInterruptedRenames(const std::string& folder,
                                                               StepRecorder* steps = nullptr);

// The refusals alone, with nothing repaired: for a batch that is about to
// start in the current directory (the window's, listed a while ago).
[[nodiscard]] std::vector<RepairNote> stateRefusals(const std::string& folder);

// Whether `notes` hold a refusal: the state is not the user's own.
[[nodiscard]] bool anyRefused(const std::vector<RepairNote>& notes);

} // namespace marv
