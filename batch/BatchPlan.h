// What the batch would do now, played on the dry-run model without touching
// the disk: each listed name in order with its new name, what would become
// of it, and the rename at which the batch would stop. The window's preview
// shows it; it is the same walk as the command line's dry run.
//
//   const BatchPlan plan = planBatch(list.directory(), list.entries(), request);
//   if (plan.stopIndex) tell("stops at " + plan.steps[*plan.stopIndex].listedName);
#pragma once

// Not DirectoryModel.h: its PlannedRename is another type than the batch
// record's, and the window includes both this and the record.
#include "core/RenameRun.h"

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

struct [[nodiscard]] BatchPlan {
    std::vector<PlannedStep> steps; // one per listed name, in list order
    std::optional<std::size_t> stopIndex;
    std::size_t renamedCount = 0; // Renamed and BecomesHidden
    std::size_t staysCount = 0;
    std::size_t notReachedCount = 0;
};

// `directory` is the listed directory (absolute), which must be the
// process's current directory; `names` the listed names in order. Reads the
// directory into the model and renames nothing. Raises EInOutError when the
// directory cannot be read.
[[nodiscard]] BatchPlan planBatch(const std::string& directory, const std::vector<std::string>& names,
                    const RenameRequest& request);

} // namespace marv
