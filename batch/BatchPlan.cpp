#include "batch/BatchPlan.h"

#include "core/Exception.h"
#include "core/NameRule.h"

#include <utility>

namespace marv {

PlayOutcome playBatch(DirectoryModel& model, const NameList& names, const RenameRequest& request,
                      PlanVisitor& visitor, AfterTheStop afterTheStop)
{
    PlayOutcome outcome;
    bool stopped = false;
    const std::size_t total = names.size();
    const NameRule rule(request);
    for (std::size_t index = 0; index < total; ++index) {
        if (!stopped && visitor.stopRequested())
            return PlayOutcome{PlayEnd::Stopped, index};
        PlannedStep step;
        step.listedName = names[index];
        step.newName = rule.newNameFor(step.listedName, index);
        if (stopped) {
            step.outcome = PlannedOutcome::NotReached;
        } else {
            // The model is asked even for a name that stays: a name listed
            // twice, or one the volume refuses, fails there as it does on disk.
            const ModelledRename planned = model.rename(step.listedName, step.newName);
            if (!planned.result.ok()) {
                step.outcome = PlannedOutcome::StopsHere;
                step.result = planned.result;
                outcome = PlayOutcome{PlayEnd::StopsHere, index};
                stopped = true;
            } else if (step.newName == step.listedName) {
                step.outcome = PlannedOutcome::Stays;
            } else {
                step.outcome = planned.visibility == Visibility::BecomesHidden ? PlannedOutcome::BecomesHidden
                                                                               : PlannedOutcome::Renamed;
            }
        }
        visitor.visit(index, total, std::move(step));
        if (stopped && afterTheStop == AfterTheStop::Ends)
            return outcome;
    }
    return outcome;
}

namespace {

// Keeps every step, with the counts the preview's summary gives.
class PlanKeeper : public PlanVisitor {
public:
    explicit PlanKeeper(BatchPlan& plan) : m_plan(plan) { }

    void visit(std::size_t index, std::size_t /*total*/, PlannedStep&& step) override
    {
        switch (step.outcome) {
        case PlannedOutcome::Renamed:
        case PlannedOutcome::BecomesHidden:
            ++m_plan.renamedCount;
            break;
        case PlannedOutcome::Stays:
            ++m_plan.staysCount;
            break;
        case PlannedOutcome::StopsHere:
            m_plan.stopIndex = index;
            break;
        case PlannedOutcome::NotReached:
            ++m_plan.notReachedCount;
            break;
        }
        m_plan.steps.push_back(std::move(step));
    }

private:
    BatchPlan& m_plan;
};

} // namespace

BatchPlan planBatch(const std::string& directory, const NameList& names, const RenameRequest& request)
{
    DirectoryModel model;
    if (const int error = model.readCurrentDirectory(directory))
        raiseInOutErrorFromErrno(error);
    BatchPlan plan;
    plan.steps.reserve(names.size());
    PlanKeeper keeper(plan);
    static_cast<void>(playBatch(model, names, request, keeper, AfterTheStop::VisitsTheRest));
    return plan;
}

} // namespace marv
