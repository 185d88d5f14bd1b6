// The undo of a batch, for the window and the command line alike (the record
// of the batch journal both write): which of the batch's renames took
// place, read from the current directory, and putting those back in reverse
// order with the same no-replace rename operation, each only while its new
// name still holds the file the batch renamed. The first failure ends it.
//
//   const UndoPlan plan = planUndo(record, InodeStability::Stable); // the dry run
//   const UndoResult result = carryOut(plan, &observer);
//   if (!result.ok())
//       throw EInOutError(result.failure->result.code);
//
// Which renames took place. A batch renames its pairs in order and stops at
// its first failure (or wherever it was killed), so the renames that took
// place are the first k pairs. Walking the pairs backwards over a model of
// the directory's exact entries, each pair that took place is undone in the
// model before the one before it is judged, so that names a batch reused
// (axxz -> axxxxz, then axz -> axxz) are read as the batch left them. A pair
// took place when its new name holds its file and its listed name does not.
// "Holds" is by the exact spelling of a directory entry, never by lookup: on
// a volume that ignores case both spellings of a case-only rename answer a
// lookup. On a volume with stable inode numbers it also needs the inode
// number the listed file had; elsewhere names alone tell.
// Walking back from the last pair, pairs are passed over until one took
// place: their file is still under its listed name; or under neither name (a
// kill in the middle of a multi-step rename leaves it under a temporary
// name, where it stays); or, with names alone, both names are there (the
// new name was taken, which is where the batch stopped). From the first pair
// that took place on, every earlier one must have taken place too: one that
// does not look so ends the undo there. With inode numbers, another file
// under a pair's new name while its own is under neither name ends it
// anywhere.
#pragma once

#include "batch/BatchRecord.h"
#include "batch/PlannedRenames.h"
#include "core/IndexIterator.h"
#include "core/RenameOperation.h"
#include "core/RenameRun.h"
#include "volumes/VolumeRules.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marv {

// InodeStability (volumes/VolumeRules.h): whether a file keeps its inode
// number under every name and across renames, one fact of each volume's row.
// Where unstable, names alone (and the file's type, size and modification
// time between planning and renaming) tell which file is which.

// Why an undo ended before its last step.
enum class UndoStop {
    OldNameTaken,  // another file bears the listed name: putting it back would replace that file
    FileReplaced,  // another file is under the new name (its inode number, or what it looks like, differs)
    FileGone,      // the file the batch renamed is under neither of its names
    RenameFailed,  // the rename operation failed
    OtherDirectory, // the current directory is not the one the batch ran in: nothing is touched
};

struct UndoFailure {
    UndoStop why = UndoStop::RenameFailed;
    std::size_t pairIndex = 0; // into the batch's pairs
    std::string fromName;      // the pair's new name
    std::string toName;        // the pair's listed name
    // What the window and the command line report: the rename operation's own
    // result; "exists" (AlreadyExists, EEXIST) for a taken name; "File not
    // found" (FileNotFound) for a file that is not where the batch put it;
    // "Invalid filename" (PathNotFound) for another directory.
    RenameResult result;
};

namespace detail {
// What a file looked like when the undo was planned, to see before renaming
// that the name still holds it.
struct FileSnapshot {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t type = 0; // the S_IFMT bits of st_mode
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
};
} // namespace detail

// One rename of the undo: a pair of the batch put back.
struct UndoStep {
    std::size_t pairIndex = 0;
    std::string_view fromName; // the pair's new name
    std::string_view toName;   // the pair's listed name
    // What tells the file on the plan's volume: its device and inode where
    // inode numbers are stable, else its type, size and modification time
    // (the other fields are then 0).
    detail::FileSnapshot expected;
};

// The undo worked out, which carryOut() carries out. It holds the batch's
// pairs, which its steps name; the steps are packed (a pair index and what
// tells the file: 12 bytes a step where inode numbers are stable, 28
// elsewhere), since the undo of a million renames holds a million of them.
class [[nodiscard]] UndoPlan {
public:
    InodeStability stability = InodeStability::Stable;
    PlannedRenames pairs;             // the batch's, in batch order
    std::optional<UndoFailure> stop;  // where the undo will end after the steps, as the directory is now

    // Step `index` of the undo, as steps() hands it out.
    [[nodiscard]] UndoStep step(std::size_t index) const;

    // The steps, in the order they are carried out; each names its pair's
    // bytes in `pairs` (valid while the plan lives and its pairs stay).
    class Steps {
    public:
        using const_iterator = IndexIterator<UndoPlan, UndoStep, &UndoPlan::step>;
        explicit Steps(const UndoPlan& plan) : m_plan(&plan) { }
        [[nodiscard]] std::size_t size() const { return m_plan->stepCount(); }
        [[nodiscard]] bool empty() const { return size() == 0; }
        [[nodiscard]] const_iterator begin() const { return {m_plan, 0}; }
        [[nodiscard]] const_iterator end() const { return {m_plan, size()}; }

    private:
        const UndoPlan* m_plan;
    };
    [[nodiscard]] Steps steps() const { return Steps(*this); }
    [[nodiscard]] std::size_t stepCount() const { return m_stepPairs.size(); }

    // Adds the step that puts back pair `pairIndex`, whose file is `expected` now.
    void addStep(std::size_t pairIndex, const detail::FileSnapshot& expected);
    // Room for `count` steps.
    void reserveSteps(std::size_t count);
    // What a step holds of its file (the fields that tell it under `stability`).
    [[nodiscard]] detail::FileSnapshot expectedAt(std::size_t index) const;

private:
    std::vector<std::uint32_t> m_stepPairs;
    // Stable: the inode numbers, and the device, which is one for nearly
    // every file of a directory; a step on another (a mount point inside the
    // directory) is kept apart, by step index in ascending order.
    std::vector<std::uint64_t> m_inodes;
    std::uint64_t m_device = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_otherDevices;
    // Unstable: what the file looks like.
    struct Looks {
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::uint32_t modifiedNanoseconds = 0;
        std::uint32_t type = 0;
    };
    std::vector<Looks> m_looks;
};

struct [[nodiscard]] UndoResult {
    std::size_t undone = 0; // steps carried out
    // The observer asked to stop (Cancel): the steps after `undone` were not
    // tried; the journal stays, and a later undo finds the rest to put back.
    bool stopped = false;
    std::optional<UndoFailure> failure;
    bool ok() const { return !failure; }
};

// Checks that the current directory is the one the batch ran in (names
// alone would otherwise find files of the same names in whatever directory
// is current), reads it once and works out the undo of the record's pairs.
// Renames nothing: this is also the dry run. Raises EInOutError when the
// directory cannot be read.
// The plan takes the record's pairs: moved from a record given as an
// rvalue (the journal's, which nobody needs after), else copied.
[[nodiscard]] UndoPlan planUndo(const BatchRecord& record, InodeStability stability);
[[nodiscard]] UndoPlan planUndo(BatchRecord&& record, InodeStability stability);

// Carries out the steps of `plan` in order with renameEntry(), each only
// while its new name still holds the file it held at planning (the same
// inode where stable), then ends with the plan's stop, if any. The first
// failure ends it; `observer` hears of each rename and of the failure, is
// told of each before it is tried (starting) and asked before it whether to
// stop (stopRequested), which ends the undo after the rename in hand. Each
// rename records its steps in `steps` (the process's step log).
[[nodiscard]] UndoResult carryOut(const UndoPlan& plan, RenameObserver* observer = nullptr,
                                  StepRecorder* steps = nullptr);

// planUndo() and carryOut() in one, as the window undoes the record it keeps.
[[nodiscard]] UndoResult undoBatch(const BatchRecord& record, InodeStability stability,
                                   RenameObserver* observer = nullptr, StepRecorder* steps = nullptr);

} // namespace marv
