#include "batch/BatchUndo.h"

#include "core/DirectoryReader.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace marv {

namespace {

using detail::FileSnapshot;

struct Occupant {
    std::uint64_t inode = kUnknownInode; // as the directory lists it
    std::optional<FileSnapshot> snapshot;
};

// The current directory's entries by their exact bytes; the plan moves
// them as the undo will.
using EntryModel = std::unordered_map<std::string, Occupant>;

// Raises EInOutError when the directory cannot be read.
EntryModel readEntries()
{
    EntryModel entries;
    Result<DirectoryReader> directory = DirectoryReader::open(".");
    if (!directory)
        raiseInOutErrorFromErrno(directory.error());
    const Result<void> read = directory->forEach([&](const dirent& entry) {
        if (std::strcmp(entry.d_name, ".") != 0 && std::strcmp(entry.d_name, "..") != 0)
            entries.emplace(entry.d_name, Occupant {entry.d_ino, std::nullopt});
    });
    if (!read)
        raiseInOutErrorFromErrno(read.error());
    return entries;
}

Result<FileSnapshot> takeSnapshot(const std::string& name)
{
    struct stat info {};
    if (::fstatat(AT_FDCWD, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return lastErrno();
    FileSnapshot snapshot;
    snapshot.device = info.st_dev;
    snapshot.inode = info.st_ino;
    snapshot.type = info.st_mode & S_IFMT;
    snapshot.size = info.st_size;
    snapshot.modifiedSeconds = info.st_mtim.tv_sec;
    snapshot.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return snapshot;
}

bool isSameFile(const FileSnapshot& then, const FileSnapshot& now, InodeStability stability)
{
    if (stability == InodeStability::Stable)
        return then.device == now.device && then.inode == now.inode;
    return then.type == now.type && then.size == now.size && then.modifiedSeconds == now.modifiedSeconds
        && then.modifiedNanoseconds == now.modifiedNanoseconds;
}

UndoFailure failureAt(UndoStop why, std::size_t pairIndex, const PlannedRename& pair, RenameResult result)
{
    return UndoFailure {why, pairIndex, pair.newName, pair.listedName, result};
}

RenameResult notFound(int errnoValue)
{
    return RenameResult {ErrorCode::FileNotFound, errnoValue};
}

RenameResult taken()
{
    return RenameResult {ErrorCode::AlreadyExists, EEXIST};
}

// What one pair looks like in the model.
enum class PairState {
    Renamed,       // the new name holds its file, the listed name does not
    RenamedOrNot,  // names alone cannot tell: both names are there
    NotRenamed,    // the listed name holds its file
    Replaced,      // another file under the new name, its own not under the listed one
    Gone,          // neither name holds it
};

PairState stateOf(const PlannedRename& pair, const EntryModel& model, InodeStability stability)
{
    const auto newEntry = model.find(pair.newName);
    const auto listedEntry = model.find(pair.listedName);
    const bool newPresent = newEntry != model.end();
    const bool listedPresent = listedEntry != model.end();
    if (stability == InodeStability::Stable && pair.inode != kUnknownInode) {
        const bool newHolds = newPresent && newEntry->second.inode == pair.inode;
        const bool listedHolds = listedPresent && listedEntry->second.inode == pair.inode;
        // Both: a second link left by a rename that was cut short; the
        // file still has its listed name.
        if (listedHolds)
            return PairState::NotRenamed;
        if (newHolds)
            return PairState::Renamed;
        return newPresent ? PairState::Replaced : PairState::Gone;
    }
    if (newPresent)
        return listedPresent ? PairState::RenamedOrNot : PairState::Renamed;
    return listedPresent ? PairState::NotRenamed : PairState::Gone;
}

// The undo of `pairs` (in batch order) over the current directory as it is now.
UndoPlan planUndoOfPairs(const std::vector<PlannedRename>& pairs, InodeStability stability)
{
    UndoPlan plan;
    plan.stability = stability;
    EntryModel model = readEntries();
    // Whether a later pair was found renamed: from there on every pair must
    // have been renamed too, the batch having gone through them in order.
    bool withinRenamed = false;
    for (std::size_t index = pairs.size(); index-- > 0;) {
        const PlannedRename& pair = pairs[index];
        if (pair.newName == pair.listedName)
            continue;
        switch (stateOf(pair, model, stability)) {
        case PairState::NotRenamed:
            continue;
        case PairState::Gone:
            if (!withinRenamed)
                continue; // cut short or never reached; its file is not ours to look for
            plan.stop = failureAt(UndoStop::FileGone, index, pair, notFound(ENOENT));
            return plan;
        case PairState::Replaced:
            // Renamed and replaced since, or never renamed and then both its
            // file and the name it wanted changed: either way not the batch's.
            plan.stop = failureAt(UndoStop::FileReplaced, index, pair, notFound(0));
            return plan;
        case PairState::RenamedOrNot:
            // Before the last pair that took place, the batch went through it:
            // the listed name was taken since. After it, it is the pair the
            // batch failed at, the new name being taken.
            if (!withinRenamed)
                continue;
            break;
        case PairState::Renamed:
            break;
        }
        if (model.contains(pair.listedName)) {
            plan.stop = failureAt(UndoStop::OldNameTaken, index, pair, taken());
            return plan;
        }
        auto moving = model.extract(pair.newName);
        Occupant& occupant = moving.mapped();
        if (!occupant.snapshot) {
            const Result<FileSnapshot> snapshot = takeSnapshot(pair.newName);
            if (!snapshot) {
                plan.stop = failureAt(UndoStop::FileGone, index, pair, RenameResult::failure(snapshot.error()));
                return plan;
            }
            occupant.snapshot = snapshot.value();
        }
        plan.steps.push_back(UndoStep {index, pair.newName, pair.listedName, *occupant.snapshot});
        moving.key() = pair.listedName;
        model.insert(std::move(moving));
        withinRenamed = true;
    }
    return plan;
}

} // namespace

UndoResult carryOut(const UndoPlan& plan, RenameObserver* observer, StepRecorder* steps)
{
    UndoResult result;
    const auto fail = [&](UndoFailure failure) {
        if (observer)
            observer->failed(failure.fromName, failure.toName, failure.result);
        result.failure = std::move(failure);
        return result;
    };
    for (const UndoStep& step : plan.steps) {
        if (observer && observer->stopRequested()) {
            result.stopped = true;
            return result;
        }
        if (observer)
            observer->starting(result.undone, plan.steps.size(), step.fromName);
        const Result<FileSnapshot> now = takeSnapshot(step.fromName);
        if (!now)
            return fail(UndoFailure {UndoStop::FileGone, step.pairIndex, step.fromName, step.toName,
                                     RenameResult::failure(now.error())});
        if (!isSameFile(step.expected, now.value(), plan.stability))
            return fail(UndoFailure {UndoStop::FileReplaced, step.pairIndex, step.fromName, step.toName, notFound(0)});
        // A context of its own for each rename: it records the steps and
        // keeps nothing else from one rename to the next.
        RenameContext context(steps);
        const RenameResult renamed = renameEntry(step.fromName, step.toName, &context);
        if (!renamed.ok()) {
            const UndoStop why = renamed.errnoValue == EEXIST ? UndoStop::OldNameTaken : UndoStop::RenameFailed;
            return fail(UndoFailure {why, step.pairIndex, step.fromName, step.toName, renamed});
        }
        ++result.undone;
        if (observer)
            observer->renamed(step.fromName, step.toName);
    }
    if (plan.stop)
        return fail(*plan.stop);
    return result;
}

UndoPlan planUndo(const BatchRecord& record, InodeStability stability)
{
    if (isSameDirectory(record.directory, identityOfCurrentDirectory()))
        return planUndoOfPairs(record.pairs, stability);
    UndoPlan plan;
    plan.stability = stability;
    plan.stop = UndoFailure {UndoStop::OtherDirectory, 0, {}, {}, RenameResult {ErrorCode::PathNotFound, 0}};
    return plan;
}

UndoResult undoBatch(const BatchRecord& record, InodeStability stability, RenameObserver* observer,
                     StepRecorder* steps)
{
    return carryOut(planUndo(record, stability), observer, steps);
}

} // namespace marv
