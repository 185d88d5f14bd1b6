#include "batch/BatchPlan.h"

#include "volumes/DirectoryModel.h"
#include "core/Exception.h"
#include "core/NameRewrite.h"

namespace marv {

BatchPlan planBatch(const std::string& directory, const std::vector<std::string>& names,
                    const RenameRequest& request)
{
    DirectoryModel model;
    if (const int error = model.readCurrentDirectory(directory))
        raiseInOutErrorFromErrno(error);

    BatchPlan plan;
    plan.steps.reserve(names.size());
    for (const std::string& listedName : names) {
        PlannedStep step;
        step.listedName = listedName;
        step.newName = newNameFor(listedName, request.search, request.replacement, request.lowerCase);
        if (plan.stopIndex) {
            step.outcome = PlannedOutcome::NotReached;
            ++plan.notReachedCount;
        } else {
            // The model is asked even for a name that stays: a name listed
            // twice, or one the volume refuses, fails there as it does on disk.
            const ModelledRename planned = model.rename(listedName, step.newName);
            if (!planned.result.ok()) {
                step.outcome = PlannedOutcome::StopsHere;
                step.result = planned.result;
                plan.stopIndex = plan.steps.size();
            } else if (step.newName == listedName) {
                step.outcome = PlannedOutcome::Stays;
                ++plan.staysCount;
            } else {
                step.outcome = planned.visibility == Visibility::BecomesHidden ? PlannedOutcome::BecomesHidden
                                                                               : PlannedOutcome::Renamed;
                ++plan.renamedCount;
            }
        }
        plan.steps.push_back(std::move(step));
    }
    return plan;
}

} // namespace marv
