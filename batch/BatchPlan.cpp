#include "batch/BatchPlan.h"

#include "core/Exception.h"
#include "core/NameRule.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace marv {

namespace {

// Names are played in runs: each run's new names are made first, so that
// the files they would move are asked about in one batch of calls. The
// first runs are short, so that a batch that stops early asks little.
constexpr std::size_t kFirstRun = 64;
constexpr std::size_t kLongestRun = 16384;

} // namespace

int FileRefusals::at(std::size_t index) const
{
    switch (m_known[index]) {
    case kFree:
        return 0;
    case kNotPermitted:
        return EPERM;
    default:
        return -1;
    }
}

void FileRefusals::set(std::size_t index, int refusal)
{
    if (refusal == 0)
        m_known[index] = kFree;
    else if (refusal == EPERM)
        m_known[index] = kNotPermitted;
}

PlayOutcome playBatch(DirectoryModel& model, const NameList& names, const RenameRequest& request,
                      PlanVisitor& visitor, AfterTheStop afterTheStop, FileRefusals* known)
{
    if (known != nullptr && known->size() != names.size())
        known = nullptr;
    PlayOutcome outcome;
    bool stopped = false;
    const std::size_t total = names.size();
    const NameRule rule(request);
    model.playNewNamesOf(names, rule);
    std::vector<std::string> newNames;
    std::vector<const char*> moved;        // the listed names of a run that a rename would move
    std::vector<std::size_t> movedAt;      // their places in the run
    std::vector<int> refusals;             // what the volume answered for each of them
    std::vector<int> refusalOf;            // per place in the run: -1 where nothing was asked
    PlannedStep step;
    for (std::size_t first = 0, run = kFirstRun; first < total; first += run, run = std::min(run * 2, kLongestRun)) {
        const std::size_t end = std::min(total, first + run);
        newNames.resize(end - first);
        for (std::size_t index = first; index < end; ++index)
            newNames[index - first] = rule.newNameFor(names[index], index);
        refusalOf.assign(end - first, -1);
        if (model.asksAboutFiles()) {
            // Only a file that a rename would move is asked about; the disk
            // does not change while the batch is played, so asking ahead
            // gives what asking at each name would.
            moved.clear();
            movedAt.clear();
            for (std::size_t index = first; index < end; ++index) {
                if (newNames[index - first] == names[index])
                    continue;
                if (known != nullptr && known->at(index) >= 0) {
                    refusalOf[index - first] = known->at(index);
                    continue;
                }
                moved.push_back(names.c_str(index));
                movedAt.push_back(index - first);
            }
            model.refusalsOf(moved, refusals);
            for (std::size_t i = 0; i < movedAt.size(); ++i) {
                refusalOf[movedAt[i]] = refusals[i];
                if (known != nullptr)
                    known->set(first + movedAt[i], refusals[i]);
            }
        }
        for (std::size_t index = first; index < end; ++index) {
            if (visitor.stopRequested())
                return stopped ? outcome : PlayOutcome{PlayEnd::Stopped, index};
            step.listedName.assign(names[index]);
            step.newName = std::move(newNames[index - first]);
            step.result = {};
            // The model is asked even for a name that stays: a name listed
            // twice, or one the volume refuses, fails there as it does on
            // disk. After the stop it is asked as if the batch got that far.
            const int refusal = refusalOf[index - first];
            ModelledRename planned
                = model.renameListed(index, step.listedName, step.newName, refusal >= 0 ? &refusal : nullptr);
            if (stopped) {
                step.outcome = PlannedOutcome::NotReached;
                if (!planned.result.ok())
                    step.result = std::move(planned.result);
            } else if (!planned.result.ok()) {
                step.outcome = PlannedOutcome::StopsHere;
                step.result = std::move(planned.result);
                outcome = PlayOutcome{PlayEnd::StopsHere, index};
                stopped = true;
            } else if (step.newName == step.listedName) {
                step.outcome = PlannedOutcome::Stays;
            } else {
                step.outcome = planned.visibility == Visibility::BecomesHidden ? PlannedOutcome::BecomesHidden
                                                                               : PlannedOutcome::Renamed;
            }
            const bool stopsHere = step.outcome == PlannedOutcome::StopsHere;
            visitor.visit(index, total, std::move(step));
            if (stopsHere && afterTheStop == AfterTheStop::Ends)
                return outcome;
        }
    }
    return outcome;
}

const RenameResult* BatchPlan::failureAt(std::size_t index) const
{
    const auto found = std::lower_bound(failures.begin(), failures.end(), index,
                                        [](const PlannedFailure& failure, std::size_t at) { return failure.index < at; });
    return found != failures.end() && found->index == index ? &found->result : nullptr;
}

namespace {

// Keeps what becomes of each name, with the counts the preview's summary gives.
class PlanKeeper : public PlanVisitor {
public:
    PlanKeeper(BatchPlan& plan, const std::atomic<bool>& cancelled) : m_plan(plan), m_cancelled(cancelled) { }

    bool stopRequested() override { return m_cancelled.load(std::memory_order_relaxed); }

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
            m_plan.failures.push_back({index, std::move(step.result)});
            break;
        case PlannedOutcome::NotReached:
            ++m_plan.notReachedCount;
            if (!step.result.ok()) {
                ++m_plan.wouldFailCount;
                m_plan.failures.push_back({index, std::move(step.result)});
            }
            break;
        }
        m_plan.outcomes.push_back(step.outcome);
        m_plan.keepsName.push_back(step.newName == step.listedName);
    }

private:
    BatchPlan& m_plan;
    const std::atomic<bool>& m_cancelled;
};

} // namespace

std::optional<BatchPlan> planBatch(FileDescriptor directory, const std::string& path, const NameList& names,
                                   const RenameRequest& request, const std::atomic<bool>& cancelled,
                                   FileRefusals* known)
{
    DirectoryModel model;
    if (const Result<void> read = model.readDirectory(std::move(directory), path); !read)
        raiseInOutErrorFromErrno(read.error());
    BatchPlan plan;
    plan.rules = model.rules();
    plan.outcomes.reserve(names.size());
    plan.keepsName.reserve(names.size());
    PlanKeeper keeper(plan, cancelled);
    static_cast<void>(playBatch(model, names, request, keeper, AfterTheStop::PlaysTheRest, known));
    if (cancelled.load(std::memory_order_relaxed))
        return std::nullopt;
    return plan;
}

} // namespace marv
