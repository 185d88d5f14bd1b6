#include "batch/BatchPlan.h"

#include "core/Exception.h"
#include "core/NameRule.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

namespace marv {

namespace {

// Names are played in runs: each run's new names are made first, so that
// the files they would move are asked about in one batch of calls. The
// first runs are short, so that a batch that stops early asks little. Two
// runs are held at once (one played, the next asked about): at 16,384 names
// a run they took 2.6 MB, a third of a dry run's memory beyond its list at
// 100,000 names; at 4,096 each of eight threads still asks 512 names. (The
// command line's dry run has most answers before the first run: its
// listing asked them, DirectoryModel::askAheadAbout.)
constexpr std::size_t kFirstRun = 64;
constexpr std::size_t kLongestRun = 4096;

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

namespace {

// One run of names: its new names, made first, and what the files a rename
// would move answer when asked whether anything refuses to move them.
struct Run {
    std::size_t first = 0;
    std::size_t end = 0;
    std::vector<std::string> newNames;
    std::vector<std::size_t> movedAt; // places in the run of the files asked about
    std::vector<int> refusalOf;       // per place in the run: -1 where nothing was asked
    std::unique_ptr<DirectoryModel::RefusalQuestion> question;
};

// Makes the run's new names and puts its question to the volume, which is
// answered on threads of its own while the run before is played.
void prepareRun(Run& run, std::size_t first, std::size_t end, DirectoryModel& model, const NameList& names,
                const NameRule& rule, const FileRefusals* known)
{
    run.first = first;
    run.end = end;
    run.newNames.resize(end - first);
    for (std::size_t index = first; index < end; ++index)
        run.newNames[index - first] = rule.newNameFor(names[index], index);
    run.refusalOf.assign(end - first, -1);
    run.movedAt.clear();
    run.question.reset();
    if (!model.asksAboutFiles())
        return;
    // Only a file that a rename would move is asked about.
    std::vector<const char*> moved;
    for (std::size_t index = first; index < end; ++index) {
        if (run.newNames[index - first] == names[index])
            continue;
        if (known != nullptr && known->at(index) >= 0) {
            run.refusalOf[index - first] = known->at(index);
            continue;
        }
        if (const int ahead = model.refusalAskedAhead(names[index]); ahead >= 0) {
            run.refusalOf[index - first] = ahead;
            continue;
        }
        moved.push_back(names.c_str(index));
        run.movedAt.push_back(index - first);
    }
    run.question = model.askRefusalsOf(std::move(moved));
}

// Takes the answers of the run's question.
void settleRun(Run& run, std::vector<int>& refusals, FileRefusals* known)
{
    if (run.question == nullptr)
        return;
    run.question->answersInto(refusals);
    run.question.reset();
    for (std::size_t i = 0; i < run.movedAt.size(); ++i) {
        run.refusalOf[run.movedAt[i]] = refusals[i];
        if (known != nullptr)
            known->set(run.first + run.movedAt[i], refusals[i]);
    }
}

} // namespace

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
    std::vector<int> refusals; // what the volume answered for the files of a run
    PlannedStep step;
    // Two runs in turn: the next one's files are asked about while this one
    // is played. The disk does not change while the batch is played, so
    // asking ahead gives what asking at each name would. Each run's
    // question is answered (or its threads joined) on every way out.
    Run runs[2];
    std::size_t length = kFirstRun;
    prepareRun(runs[0], 0, std::min(total, length), model, names, rule, known);
    for (unsigned current = 0;; current ^= 1) {
        Run& run = runs[current];
        if (run.first >= run.end)
            break; // every name played
        settleRun(run, refusals, known);
        length = std::min(length * 2, kLongestRun);
        Run& next = runs[current ^ 1];
        if (run.end < total) {
            prepareRun(next, run.end, std::min(total, run.end + length), model, names, rule, known);
        } else {
            next.first = next.end = total;
            next.question.reset();
        }
        // The model's table is far larger than the caches: the slots a
        // name will look at are loaded a few names ahead of its play.
        constexpr std::size_t kLoadAhead = 8;
        for (std::size_t index = run.first; index < std::min(run.end, run.first + kLoadAhead); ++index)
            model.prefetchFor(names[index], run.newNames[index - run.first]);
        for (std::size_t index = run.first; index < run.end; ++index) {
            if (index + kLoadAhead < run.end)
                model.prefetchFor(names[index + kLoadAhead], run.newNames[index + kLoadAhead - run.first]);
            if (visitor.stopRequested())
                return stopped ? outcome : PlayOutcome{PlayEnd::Stopped, index};
            step.listedName.assign(names[index]);
            step.newName = std::move(run.newNames[index - run.first]);
            step.result = {};
            // The model is asked even for a name that stays: a name listed
            // twice, or one the volume refuses, fails there as it does on
            // disk. After the stop it is asked as if the batch got that far.
            const int refusal = run.refusalOf[index - run.first];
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
