// What the batch would do now, played on the dry-run model without touching
// the disk: each listed name in order with its new name, what would become
// of it, and the rename at which the batch would stop. One walk, playBatch(),
// serves the command line's dry run (which prints each step as it comes) and
// the window's preview (which keeps them all, planBatch()).
//
//   DirectoryModel model;
//   if (const int error = model.readCurrentDirectory(directory)) fail(error);
//   const PlayOutcome outcome = playBatch(model, names, request, printer);
//
//   const BatchPlan plan = planBatch(list.directory(), list.names(), request);
//   if (plan.stopIndex) tell("stops at " + plan.steps[*plan.stopIndex].listedName);
#pragma once

#include "core/NameList.h"
#include "core/NameRewrite.h"
#include "core/RenameOperation.h"
#include "volumes/DirectoryModel.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace marv {

enum class PlannedOutcome {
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
    RenameResult result; // the failure, for StopsHere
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

// Whether the names after the one that stops the batch are still visited,
// as NotReached steps with their new names.
enum class AfterTheStop { Ends, VisitsTheRest };

enum class PlayEnd {
    Finished,  // every name played, none would fail
    StopsHere, // the rename at `index` would fail and end the batch
    Stopped,   // the visitor asked to stop before names[index]
};

struct [[nodiscard]] PlayOutcome {
    PlayEnd end = PlayEnd::Finished;
    std::size_t index = 0; // the failing name, or the first name not played
};

// Plays the batch that renameRun(names, request, ...) would carry out on
// `model` (a model of the listed directory, read by the caller), in list
// order, the new names as the run computes them. The model takes each new
// name as the disk would. Renames nothing.
PlayOutcome playBatch(DirectoryModel& model, const NameList& names, const RenameRequest& request,
                      PlanVisitor& visitor, AfterTheStop afterTheStop = AfterTheStop::Ends);

struct [[nodiscard]] BatchPlan {
    std::vector<PlannedStep> steps; // one per listed name, in list order
    std::optional<std::size_t> stopIndex;
    std::size_t renamedCount = 0; // Renamed and BecomesHidden
    std::size_t staysCount = 0;
    std::size_t notReachedCount = 0;
};

// The whole play, every step kept, for the preview. `directory` is the
// listed directory (absolute), which must be the process's current
// directory; `names` the listed names in order. Reads the directory into the
// model and renames nothing. Raises EInOutError when the directory cannot
// be read.
[[nodiscard]] BatchPlan planBatch(const std::string& directory, const NameList& names,
                                  const RenameRequest& request);

} // namespace marv
