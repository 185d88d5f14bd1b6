// What the batch would do now, played on the dry-run model without touching
// the disk: each listed name in order with its new name, what would become
// of it, and the rename at which the batch would stop. One walk, playBatch(),
// serves the command line's dry run (which prints each step as it comes) and
// the window's live preview (which keeps what becomes of each name, planBatch(),
// played on past the stop so that every later clash shows too).
//
//   DirectoryModel model;
//   if (const Result<void> read = model.readCurrentDirectory(directory); !read) fail(read.error());
//   const PlayOutcome outcome = playBatch(model, names, request, printer);
//
//   std::atomic<bool> cancelled{false};
//   const std::optional<BatchPlan> plan = planBatch(openDirectory(), directory, names, request, cancelled);
//   if (plan && plan->stopIndex) tell("stops at", names[*plan->stopIndex]);
#pragma once

#include "core/NameList.h"
#include "core/NameRewrite.h"
#include "core/RenameOperation.h"
#include "volumes/DirectoryModel.h"

#include "core/FileDescriptor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marv {

enum class PlannedOutcome : std::uint8_t {
    Renamed,       // the rename would succeed
    BecomesHidden, // it would succeed, and the new name leaves the list
    Stays,         // the new name is the listed name: nothing changes
    StopsHere,     // the rename would fail and end the batch
    NotReached,    // after the stop
};

struct PlannedStep {
    std::string listedName;
    std::string newName;
    PlannedOutcome outcome = PlannedOutcome::NotReached;
    // The failure, for StopsHere; for NotReached in a play that goes on
    // past the stop, what the rename would meet if the batch got that far.
    RenameResult result;
};

// Hears each step of a played batch, in list order, and may stop the play
// between two names (the command line's stop signals, a failed write).
class PlanVisitor {
public:
    virtual ~PlanVisitor() = default;
    // Asked before each name is played; true ends the play there, that name not played.
    virtual bool stopRequested() { return false; }
    // The name at `index` (from 0) of `total`, played; the step is the visitor's to keep.
    virtual void visit(std::size_t index, std::size_t total, PlannedStep&& step) = 0;
};

// What comes of the names after the one that stops the batch: nothing, or
// each is visited as a NotReached step and still played on the model, as if
// the batch got that far with the failed renames left out: its `result` says
// what it would meet (a taken name, a refused byte), and the model takes the
// renames that would work. One walk gives the stop and every later clash.
enum class AfterTheStop { Ends, PlaysTheRest };

enum class PlayEnd {
    Finished,  // every name played, none would fail
    StopsHere, // the rename at `index` would fail and end the batch
    Stopped,   // the visitor asked to stop before names[index]
};

struct [[nodiscard]] PlayOutcome {
    PlayEnd end = PlayEnd::Finished;
    std::size_t index = 0; // the failing name, or the first name not played
};

// What the files of a list answered when asked whether anything refuses to
// move them (an immutable file, another's file in a sticky folder), kept
// between plays of the same list: the live preview plays one list at every
// keystroke and asks each file once per listing, as the list itself is read
// once. Positions are the list's.
class FileRefusals {
public:
    // For a list of `count` names, none asked yet.
    void reset(std::size_t count) { m_known.assign(count, kNotAsked); }
    [[nodiscard]] std::size_t size() const { return m_known.size(); }
    // The errno value the file at `index` answered (0: nothing refuses), or -1 when not asked.
    [[nodiscard]] int at(std::size_t index) const;
    void set(std::size_t index, int refusal);

private:
    static constexpr std::int8_t kNotAsked = -1;
    static constexpr std::int8_t kFree = 0;
    static constexpr std::int8_t kNotPermitted = 1; // EPERM, the one refusal asked about
    std::vector<std::int8_t> m_known;
};

// Plays the batch that renameRun(names, request, ...) would carry out on
// `model` (a model of the listed directory, read by the caller), in list
// order, the new names as the run computes them. The model takes each new
// name as the disk would. Renames nothing.
// `known`, where given (as many places as names), holds what files answered
// in an earlier play of the same list and takes what they answer in this one.
// The visitor is called on the calling thread, in list order; on a long list
// the new names are made and the model played on two threads of the walk's
// own meanwhile, a few runs of names ahead, and both have ended when this
// returns or raises. After a stop the visitor asked for, the model may hold
// renames past it.
PlayOutcome playBatch(DirectoryModel& model, const NameList& names, const RenameRequest& request,
                      PlanVisitor& visitor, AfterTheStop afterTheStop = AfterTheStop::Ends,
                      FileRefusals* known = nullptr);

// A planned failure: the listed name's position and what it meets.
struct PlannedFailure {
    std::size_t index = 0;
    RenameResult result;
};

// What the whole batch would do, kept small for a list of a million names:
// one outcome per name, the failures apart. The names and new names are the
// caller's (the list, and newNameFor()).
struct [[nodiscard]] BatchPlan {
    std::vector<PlannedOutcome> outcomes; // one per listed name, in list order
    // Whether the name at that position would keep its name (a new name equal to it).
    std::vector<bool> keepsName;
    // The stop's failure and every failure after it, in list order.
    std::vector<PlannedFailure> failures;
    std::optional<std::size_t> stopIndex;
    std::size_t renamedCount = 0; // Renamed and BecomesHidden
    std::size_t staysCount = 0;
    std::size_t notReachedCount = 0;
    // Renames after the stop that would fail too.
    std::size_t wouldFailCount = 0;
    // The rules of the volume the plan was played by, for the failures' reasons.
    VolumeRules rules {};

    // The failure planned for the name at `index`, or null.
    [[nodiscard]] const RenameResult* failureAt(std::size_t index) const;
};

// The whole play, on past the stop, for the live preview. `directory` is
// open on the listed directory and `path` is its absolute path (the process
// may be elsewhere meanwhile: nothing here uses the current directory);
// `names` are the listed names in order. Reads the directory into the model
// and renames nothing. Gives nothing back when `cancelled` turns true before
// the end. Raises EInOutError when the directory cannot be read. `known`
// as for playBatch().
[[nodiscard]] std::optional<BatchPlan> planBatch(FileDescriptor directory, const std::string& path,
                                                 const NameList& names, const RenameRequest& request,
                                                 const std::atomic<bool>& cancelled, FileRefusals* known = nullptr);

} // namespace marv
