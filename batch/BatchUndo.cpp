#include "batch/BatchUndo.h"

#include "core/DirectoryReader.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {

namespace {

using detail::FileSnapshot;

// The names the undo asks about, each pair's listed and new name, each
// once, and what the current directory holds under each: the plan moves them
// as the undo will. Other entries of the directory are never asked about, so
// they are not kept; the names' bytes are the pairs' own. A name costs 4
// bytes of its pair's, 8 of the inode number, a bit, 4 for the step that
// saw its file, and while the directory is read 8 of a hash table: about 32
// bytes a pair where a node of std::unordered_map<std::string, ...> cost
// some 130.
class EntryModel {
public:
    // Raises EInOutError when the directory cannot be read.
    explicit EntryModel(const PlannedRenames& pairs) : m_pairs(pairs)
    {
        const std::size_t names = 2 * pairs.size();
        m_nameOf.resize(names);
        m_inode.assign(names, kUnknownInode);
        m_present.assign(names, false);
        {
            NameIndex index(*this);
            for (std::uint32_t reference = 0; reference < names; ++reference)
                m_nameOf[reference] = index.insert(reference);
            readDirectory(index);
        }
        m_snapshotStep.assign(names, kNoStep);
    }

    // Names by their pair: the listed name's and the new name's.
    using Name = std::uint32_t;
    [[nodiscard]] Name listedName(std::size_t pair) const { return m_nameOf[2 * pair]; }
    [[nodiscard]] Name newName(std::size_t pair) const { return m_nameOf[2 * pair + 1]; }

    [[nodiscard]] bool holds(Name name) const { return m_present[name]; }
    [[nodiscard]] std::uint64_t inodeOf(Name name) const { return m_inode[name]; }
    // The step whose snapshot the file under `name` took, if any.
    [[nodiscard]] std::optional<std::size_t> snapshotStepOf(Name name) const
    {
        return m_snapshotStep[name] == kNoStep ? std::nullopt : std::optional<std::size_t>(m_snapshotStep[name]);
    }
    // The entry under `from` moves to `to` (a name it does not hold), and
    // takes the snapshot of step `step` along.
    void move(Name from, Name to, std::size_t step)
    {
        m_present[to] = true;
        m_inode[to] = m_inode[from];
        m_snapshotStep[to] = static_cast<std::uint32_t>(step);
        m_present[from] = false;
        m_snapshotStep[from] = kNoStep;
    }

private:
    static constexpr std::uint32_t kNoStep = ~std::uint32_t(0);

    // A name's bytes by its reference: pair * 2, + 1 for the new name.
    [[nodiscard]] std::string_view bytesOf(std::uint32_t reference) const
    {
        const PlannedRenameView pair = m_pairs[reference / 2];
        return reference % 2 == 0 ? pair.listedName : pair.newName;
    }

    // Open addressing over references, at most half full; only while the
    // directory is read.
    class NameIndex {
    public:
        explicit NameIndex(const EntryModel& model) : m_model(model)
        {
            std::size_t capacity = 16;
            while (capacity < 2 * model.m_nameOf.size())
                capacity *= 2;
            m_slots.assign(capacity, kFree);
        }
        // The first reference with the bytes of `reference`, which it becomes if none.
        std::uint32_t insert(std::uint32_t reference)
        {
            const std::string_view bytes = m_model.bytesOf(reference);
            for (std::size_t slot = homeOf(bytes);; slot = (slot + 1) & (m_slots.size() - 1)) {
                if (m_slots[slot] == kFree) {
                    m_slots[slot] = reference;
                    return reference;
                }
                if (m_model.bytesOf(m_slots[slot]) == bytes)
                    return m_slots[slot];
            }
        }
        [[nodiscard]] std::optional<std::uint32_t> find(std::string_view bytes) const
        {
            for (std::size_t slot = homeOf(bytes);; slot = (slot + 1) & (m_slots.size() - 1)) {
                if (m_slots[slot] == kFree)
                    return std::nullopt;
                if (m_model.bytesOf(m_slots[slot]) == bytes)
                    return m_slots[slot];
            }
        }

    private:
        static constexpr std::uint32_t kFree = ~std::uint32_t(0);
        [[nodiscard]] std::size_t homeOf(std::string_view bytes) const
        {
            return std::hash<std::string_view> {}(bytes) & (m_slots.size() - 1);
        }
        const EntryModel& m_model;
        std::vector<std::uint32_t> m_slots;
    };

    void readDirectory(const NameIndex& index)
    {
        Result<DirectoryReader> directory = DirectoryReader::open(".");
        if (!directory)
            raiseInOutErrorFromErrno(directory.error());
        const Result<void> read = directory->forEach([&](const dirent& entry) {
            if (std::strcmp(entry.d_name, ".") == 0 || std::strcmp(entry.d_name, "..") == 0)
                return;
            if (const std::optional<std::uint32_t> name = index.find(entry.d_name)) {
                m_present[*name] = true;
                m_inode[*name] = entry.d_ino;
            }
        });
        if (!read)
            raiseInOutErrorFromErrno(read.error());
    }

    const PlannedRenames& m_pairs;
    std::vector<Name> m_nameOf;            // per reference, the first reference with its bytes
    std::vector<std::uint64_t> m_inode;    // as the directory lists it, per name
    std::vector<bool> m_present;           // whether the directory holds the name
    std::vector<std::uint32_t> m_snapshotStep;
};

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

UndoFailure failureAt(UndoStop why, std::size_t pairIndex, const PlannedRenameView& pair, RenameResult result)
{
    return UndoFailure {why, pairIndex, std::string(pair.newName), std::string(pair.listedName), result};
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

PairState stateOf(const PlannedRenameView& pair, std::size_t index, const EntryModel& model,
                  InodeStability stability)
{
    const EntryModel::Name newName = model.newName(index);
    const EntryModel::Name listedName = model.listedName(index);
    const bool newPresent = model.holds(newName);
    const bool listedPresent = model.holds(listedName);
    if (stability == InodeStability::Stable && pair.inode != kUnknownInode) {
        const bool newHolds = newPresent && model.inodeOf(newName) == pair.inode;
        const bool listedHolds = listedPresent && model.inodeOf(listedName) == pair.inode;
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

// Adds to `plan` the undo of its pairs (in batch order) over the current
// directory as it is now.
void planUndoOfPairs(UndoPlan& plan)
{
    const PlannedRenames& pairs = plan.pairs;
    const InodeStability stability = plan.stability;
    // The model names each pair's two names by 32-bit references.
    if (pairs.size() > std::numeric_limits<std::int32_t>::max())
        throw Exception("The batch is too long to be undone");
    EntryModel model(pairs);
    plan.reserveSteps(pairs.size());
    // Whether a later pair was found renamed: from there on every pair must
    // have been renamed too, the batch having gone through them in order.
    bool withinRenamed = false;
    for (std::size_t index = pairs.size(); index-- > 0;) {
        const PlannedRenameView pair = pairs[index];
        if (pair.newName == pair.listedName)
            continue;
        switch (stateOf(pair, index, model, stability)) {
        case PairState::NotRenamed:
            continue;
        case PairState::Gone:
            if (!withinRenamed)
                continue; // cut short or never reached; its file is not ours to look for
            plan.stop = failureAt(UndoStop::FileGone, index, pair, notFound(ENOENT));
            return;
        case PairState::Replaced:
            // Renamed and replaced since, or never renamed and then both its
            // file and the name it wanted changed: either way not the batch's.
            plan.stop = failureAt(UndoStop::FileReplaced, index, pair, notFound(0));
            return;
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
        const EntryModel::Name listedName = model.listedName(index);
        const EntryModel::Name newName = model.newName(index);
        if (model.holds(listedName)) {
            plan.stop = failureAt(UndoStop::OldNameTaken, index, pair, taken());
            return;
        }
        // A file the walk has moved already (under a name two pairs share)
        // keeps what it looked like where it was first seen.
        FileSnapshot expected;
        if (const std::optional<std::size_t> seen = model.snapshotStepOf(newName)) {
            expected = plan.expectedAt(*seen);
        } else {
            const Result<FileSnapshot> snapshot = takeSnapshot(std::string(pair.newName));
            if (!snapshot) {
                plan.stop = failureAt(UndoStop::FileGone, index, pair, RenameResult::failure(snapshot.error()));
                return;
            }
            expected = snapshot.value();
        }
        model.move(newName, listedName, plan.stepCount());
        plan.addStep(index, expected);
        withinRenamed = true;
    }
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
    const std::size_t total = plan.stepCount();
    for (std::size_t index = 0; index < total; ++index) {
        if (observer && observer->stopRequested()) {
            result.stopped = true;
            return result;
        }
        const UndoStep step = plan.step(index);
        const std::string fromName(step.fromName);
        const std::string toName(step.toName);
        if (observer)
            observer->starting(result.undone, total, fromName);
        const Result<FileSnapshot> now = takeSnapshot(fromName);
        if (!now)
            return fail(UndoFailure {UndoStop::FileGone, step.pairIndex, fromName, toName,
                                     RenameResult::failure(now.error())});
        if (!isSameFile(step.expected, now.value(), plan.stability))
            return fail(UndoFailure {UndoStop::FileReplaced, step.pairIndex, fromName, toName, notFound(0)});
        // A context of its own for each rename: it records the steps and
        // keeps nothing else from one rename to the next.
        RenameContext context(steps);
        const RenameResult renamed = renameEntry(fromName, toName, &context);
        if (!renamed.ok()) {
            const UndoStop why = renamed.errnoValue == EEXIST ? UndoStop::OldNameTaken : UndoStop::RenameFailed;
            return fail(UndoFailure {why, step.pairIndex, fromName, toName, renamed});
        }
        ++result.undone;
        if (observer)
            observer->renamed(fromName, toName);
    }
    if (plan.stop)
        return fail(*plan.stop);
    return result;
}

UndoStep UndoPlan::step(std::size_t index) const
{
    const std::size_t pairIndex = m_stepPairs[index];
    const PlannedRenameView pair = pairs[pairIndex];
    return UndoStep {pairIndex, pair.newName, pair.listedName, expectedAt(index)};
}

void UndoPlan::reserveSteps(std::size_t count)
{
    m_stepPairs.reserve(count);
    if (stability == InodeStability::Stable)
        m_inodes.reserve(count);
    else
        m_looks.reserve(count);
}

void UndoPlan::addStep(std::size_t pairIndex, const FileSnapshot& expected)
{
    const auto step = static_cast<std::uint32_t>(m_stepPairs.size());
    if (stability == InodeStability::Stable) {
        if (m_stepPairs.empty())
            m_device = expected.device;
        else if (expected.device != m_device)
            m_otherDevices.emplace_back(step, expected.device);
        m_inodes.push_back(expected.inode);
    } else {
        m_looks.push_back(Looks {expected.size, expected.modifiedSeconds,
                                 static_cast<std::uint32_t>(expected.modifiedNanoseconds), expected.type});
    }
    m_stepPairs.push_back(static_cast<std::uint32_t>(pairIndex));
}

FileSnapshot UndoPlan::expectedAt(std::size_t index) const
{
    FileSnapshot snapshot;
    if (stability == InodeStability::Stable) {
        snapshot.inode = m_inodes[index];
        snapshot.device = m_device;
        const auto other = std::lower_bound(m_otherDevices.begin(), m_otherDevices.end(), index,
                                            [](const auto& kept, std::size_t step) { return kept.first < step; });
        if (other != m_otherDevices.end() && other->first == index)
            snapshot.device = other->second;
    } else {
        const Looks& looks = m_looks[index];
        snapshot.type = looks.type;
        snapshot.size = looks.size;
        snapshot.modifiedSeconds = looks.modifiedSeconds;
        snapshot.modifiedNanoseconds = looks.modifiedNanoseconds;
    }
    return snapshot;
}

namespace {

UndoPlan otherDirectoryPlan(InodeStability stability)
{
    UndoPlan plan;
    plan.stability = stability;
    plan.stop = UndoFailure {UndoStop::OtherDirectory, 0, {}, {}, RenameResult {ErrorCode::PathNotFound, 0}};
    return plan;
}

} // namespace

UndoPlan planUndo(BatchRecord&& record, InodeStability stability)
{
    if (!isSameDirectory(record.directory, identityOfCurrentDirectory()))
        return otherDirectoryPlan(stability);
    UndoPlan plan;
    plan.stability = stability;
    plan.pairs = std::move(record.pairs);
    planUndoOfPairs(plan);
    return plan;
}

UndoPlan planUndo(const BatchRecord& record, InodeStability stability)
{
    if (!isSameDirectory(record.directory, identityOfCurrentDirectory()))
        return otherDirectoryPlan(stability);
    BatchRecord copy;
    copy.directory = record.directory;
    copy.pairs = record.pairs;
    return planUndo(std::move(copy), stability);
}

UndoResult undoBatch(const BatchRecord& record, InodeStability stability, RenameObserver* observer,
                     StepRecorder* steps)
{
    return carryOut(planUndo(record, stability), observer, steps);
}

} // namespace marv
