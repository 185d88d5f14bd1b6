#include "batch/BatchPlan.h"

#include "core/Exception.h"
#include "core/NameRule.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace marv {

namespace {

// Names are played in runs: each run's new names are made first, so that
// the files they would move are asked about in one batch of calls. The
// first runs are short, so that a batch that stops early asks little. Four
// runs are held at once (made and asked about, played, visited, one spare),
// each about 80 bytes a name: at 4,096 names a run they took 1.3 MB, which
// put a dry run of 100,000 names at 1.71x the memory of a re-read; at 1,024
// it is 1.50x, as before, and each of eight threads still asks 128 names a
// run. (The command line's dry run has most answers before the first run:
// its listing asked them, DirectoryModel::askAheadAbout.)
constexpr std::size_t kFirstRun = 64;
constexpr std::size_t kLongestRun = 1024;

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

// Past this many names the walk runs on three threads, each a stage of its
// own over runs of names in turn: one makes each run's new names and asks
// the volume about the files it moves, one plays the run on the model, and
// the caller's visits it. At a million names the whole play on one thread
// took 290-370 ms, two thirds of a re-read of the folder; on three, 140-200
// ms. Below this many, the threads would cost more to start than they save,
// and the stages take turns on the caller's.
constexpr std::size_t kFewestNamesForThreads = 16384;
// Runs held at once: one made, one played, one visited, and one spare so
// that a stage seldom waits for the next.
constexpr std::size_t kRunsHeld = 4;
// How often the player looks whether the visits have ended.
constexpr std::size_t kNamesBetweenLooks = 256;

// One run of names: its new names, made first, and what the files a rename
// would move answer when asked whether anything refuses to move them; then
// what the play made of each.
struct Run {
    std::size_t first = 0;
    std::size_t end = 0;
    // The listed names side by side, each NUL-ended: the list keeps its
    // bytes in the order the folder gave them, so that each name in list
    // order is elsewhere in memory, and the player and the visitor read them
    // here after the maker.
    std::string listedBytes;
    std::vector<std::uint32_t> listedStarts;
    [[nodiscard]] const char* listed(std::size_t place) const { return listedBytes.data() + listedStarts[place]; }
    std::vector<std::string> newNames;
    std::vector<DirectoryModel::LookupHint> hints;
    std::vector<std::size_t> movedAt; // places in the run of the files asked about
    std::vector<int> refusalOf;       // per place in the run: -1 where nothing was asked
    std::unique_ptr<DirectoryModel::RefusalQuestion> question;
    // Played: the names from `first` up to here (fewer than the run where the play ends in it).
    std::size_t playedEnd = 0;
    std::vector<PlannedOutcome> outcomes;
    std::vector<std::pair<std::size_t, RenameResult>> failures; // by place in the run, in order
    std::exception_ptr thrown; // what the making or the play raised; the visits end there
};

// The walk's three stages over one batch. Each stage takes the runs in list
// order and keeps to its own state: the maker the model's questions (the
// names asked ahead, the volume's answers), the player the model's names,
// the visitor what it tells.
class Walk {
public:
    Walk(DirectoryModel& model, const NameList& names, const NameRule& rule, AfterTheStop afterTheStop,
         FileRefusals* known)
        : m_model(model), m_names(names), m_rule(rule), m_afterTheStop(afterTheStop), m_known(known),
          m_total(names.size())
    {
    }

    PlayOutcome onThisThread(PlanVisitor& visitor);
    PlayOutcome onThreads(PlanVisitor& visitor);

private:
    // The maker's part: the run from `nextFirst` of `length` names (both
    // then moved on), its new names made and its question put to the
    // volume, answered on threads of its own while earlier runs are played.
    // False when every name has had its run.
    bool make(Run& run, std::size_t& nextFirst, std::size_t& length);
    // The player's part: takes the run's answers and plays its names on the
    // model. False when the play ends in the run (the stop, where nothing
    // after it is played).
    bool play(Run& run);
    // The visitor's part; false when the walk ends in the run, `outcome` then what it gives back.
    bool visit(Run& run, PlanVisitor& visitor, PlayOutcome& outcome);

    DirectoryModel& m_model;
    const NameList& m_names;
    const NameRule& m_rule;
    const AfterTheStop m_afterTheStop;
    FileRefusals* const m_known;
    const std::size_t m_total;

    // Each stage's own state on cache lines of its own: what one stage
    // writes at every name would otherwise be taken from the others' caches
    // at every name too.
    struct alignas(64) PlayerState {
        bool stopped = false;
        std::string listed;
        std::vector<int> refusals; // what the volume answered for the files of a run
    } m_player;
    struct alignas(64) VisitorState {
        PlayOutcome outcome;
        bool sawTheStop = false;
        PlannedStep step;
    } m_visitor;
    // Tells the player to end between two names: the visitor has stopped.
    alignas(64) std::atomic<bool> m_ended{false};
};

bool Walk::make(Run& run, std::size_t& nextFirst, std::size_t& length)
{
    if (nextFirst >= m_total)
        return false;
    const std::size_t first = nextFirst;
    const std::size_t end = std::min(m_total, first + length);
    nextFirst = end;
    length = std::min(length * 2, kLongestRun);
    run.first = first;
    run.end = end;
    run.playedEnd = first;
    run.question.reset();
    run.thrown = nullptr;
    try {
        run.newNames.resize(end - first);
        run.hints.resize(end - first);
        run.listedBytes.clear();
        run.listedStarts.resize(end - first);
        // Three passes over the run rather than one: each keeps to its own
        // work and memory, and the three took a quarter less time than one
        // loop doing all of it at each name.
        for (std::size_t index = first; index < end; ++index) {
            const std::string_view listed = m_names[index];
            run.listedStarts[index - first] = std::uint32_t(run.listedBytes.size());
            run.listedBytes.append(listed).push_back('\0');
        }
        for (std::size_t index = first; index < end; ++index)
            run.newNames[index - first] = m_rule.newNameFor(m_names[index], index);
        for (std::size_t index = first; index < end; ++index)
            run.hints[index - first] = m_model.lookupHintFor(m_names[index], run.newNames[index - first]);
        run.refusalOf.assign(end - first, -1);
        run.movedAt.clear();
        if (!m_model.asksAboutFiles())
            return true;
        // Only a file that a rename would move is asked about.
        std::vector<const char*> moved;
        for (std::size_t index = first; index < end; ++index) {
            if (run.newNames[index - first] == std::string_view(run.listed(index - first)))
                continue;
            if (m_known != nullptr && m_known->at(index) >= 0) {
                run.refusalOf[index - first] = m_known->at(index);
                continue;
            }
            if (const int ahead = m_model.refusalAskedAhead(m_names.c_str(index)); ahead >= 0) {
                run.refusalOf[index - first] = ahead;
                continue;
            }
            moved.push_back(m_names.c_str(index));
            run.movedAt.push_back(index - first);
        }
        run.question = m_model.askRefusalsOf(std::move(moved));
    } catch (...) {
        run.thrown = std::current_exception();
    }
    return true;
}

bool Walk::play(Run& run)
{
    if (run.thrown)
        return false;
    std::size_t index = run.first; // the name being played: those before it are visited
    try {
        if (run.question != nullptr) {
            run.question->answersInto(m_player.refusals);
            run.question.reset();
            for (std::size_t i = 0; i < run.movedAt.size(); ++i) {
                run.refusalOf[run.movedAt[i]] = m_player.refusals[i];
                if (m_known != nullptr)
                    m_known->set(run.first + run.movedAt[i], m_player.refusals[i]);
            }
        }
        run.outcomes.resize(run.end - run.first);
        run.failures.clear();
        // The model's table is far larger than the caches: the slots a
        // name will look at are loaded a few names ahead of its play.
        constexpr std::size_t kLoadAhead = 8;
        for (std::size_t ahead = run.first; ahead < std::min(run.end, run.first + kLoadAhead); ++ahead)
            m_model.prefetchFor(run.hints[ahead - run.first]);
        for (; index < run.end; ++index) {
            const std::size_t place = index - run.first;
            if (place % kNamesBetweenLooks == 0 && m_ended.load(std::memory_order_relaxed)) {
                run.playedEnd = index;
                return false;
            }
            if (index + kLoadAhead < run.end)
                m_model.prefetchFor(run.hints[place + kLoadAhead]);
            m_player.listed.assign(run.listed(place));
            const std::string& newName = run.newNames[place];
            // The model is asked even for a name that stays: a name listed
            // twice, or one the volume refuses, fails there as it does on
            // disk. After the stop it is asked as if the batch got that far.
            const int refusal = run.refusalOf[place];
            ModelledRename planned = m_model.renameListed(index, m_player.listed, newName, refusal >= 0 ? &refusal : nullptr,
                                                          run.hints[place]);
            PlannedOutcome outcome;
            if (m_player.stopped) {
                outcome = PlannedOutcome::NotReached;
                if (!planned.result.ok())
                    run.failures.emplace_back(place, std::move(planned.result));
            } else if (!planned.result.ok()) {
                outcome = PlannedOutcome::StopsHere;
                run.failures.emplace_back(place, std::move(planned.result));
                m_player.stopped = true;
            } else if (newName == m_player.listed) {
                outcome = PlannedOutcome::Stays;
            } else {
                outcome = planned.visibility == Visibility::BecomesHidden ? PlannedOutcome::BecomesHidden
                                                                          : PlannedOutcome::Renamed;
            }
            run.outcomes[place] = outcome;
            if (outcome == PlannedOutcome::StopsHere && m_afterTheStop == AfterTheStop::Ends) {
                run.playedEnd = index + 1;
                return false;
            }
        }
        run.playedEnd = run.end;
    } catch (...) {
        run.playedEnd = index;
        run.thrown = std::current_exception();
        return false;
    }
    return true;
}

bool Walk::visit(Run& run, PlanVisitor& visitor, PlayOutcome& outcome)
{
    std::size_t failure = 0;
    for (std::size_t index = run.first; index < run.playedEnd; ++index) {
        if (visitor.stopRequested()) {
            outcome = m_visitor.sawTheStop ? m_visitor.outcome : PlayOutcome{PlayEnd::Stopped, index};
            return false;
        }
        const std::size_t place = index - run.first;
        m_visitor.step.listedName.assign(run.listed(place));
        m_visitor.step.newName = std::move(run.newNames[place]);
        m_visitor.step.outcome = run.outcomes[place];
        if (failure < run.failures.size() && run.failures[failure].first == place)
            m_visitor.step.result = std::move(run.failures[failure++].second);
        else
            m_visitor.step.result = {};
        const bool stopsHere = m_visitor.step.outcome == PlannedOutcome::StopsHere;
        if (stopsHere) {
            m_visitor.outcome = PlayOutcome{PlayEnd::StopsHere, index};
            m_visitor.sawTheStop = true;
        }
        visitor.visit(index, m_total, std::move(m_visitor.step));
        if (stopsHere && m_afterTheStop == AfterTheStop::Ends) {
            outcome = m_visitor.outcome;
            return false;
        }
    }
    if (run.thrown)
        std::rethrow_exception(run.thrown);
    if (run.playedEnd < run.end) {
        // Only a visitor that stops ends a play early here, and it asked.
        outcome = m_visitor.outcome;
        return false;
    }
    return true;
}

PlayOutcome Walk::onThisThread(PlanVisitor& visitor)
{
    // Two runs in turn: the next one's files are asked about while this
    // one is played. The disk does not change while the batch is played, so
    // asking ahead gives what asking at each name would.
    Run runs[2];
    std::size_t nextFirst = 0;
    std::size_t length = kFirstRun;
    PlayOutcome outcome = PlayOutcome{PlayEnd::Finished, 0};
    bool more = make(runs[0], nextFirst, length);
    for (unsigned current = 0; more; current ^= 1) {
        Run& run = runs[current];
        more = make(runs[current ^ 1], nextFirst, length);
        const bool played = play(run);
        if (!visit(run, visitor, outcome))
            return outcome; // each run's question is answered (or its threads joined) as the runs go
        if (!played)
            break;
    }
    return m_visitor.sawTheStop ? m_visitor.outcome : outcome;
}

PlayOutcome Walk::onThreads(PlanVisitor& visitor)
{
    // Run r is held in runs[r % kRunsHeld]; each count says how many runs a
    // stage has finished. The maker waits for a free place, the player for
    // a made run, the visitor for a played one.
    Run runs[kRunsHeld];
    std::mutex mutex;
    // Each stage sleeps on a condition of its own, so that a run made,
    // played or visited wakes only the stage that waits for it: each wake
    // is a system call, and here a call into the hypervisor.
    std::condition_variable madeOne, playedOne, visitedOne;
    std::size_t made = 0, played = 0, visited = 0;
    bool makingDone = false, playingDone = false, visitingDone = false;

    const auto finish = [&](bool& done) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        madeOne.notify_all();
        playedOne.notify_all();
        visitedOne.notify_all();
    };
    // Whatever way the visits end, the other stages end with them: they
    // hold the model, the list and the runs.
    struct Stages {
        std::function<void()> visitingEnds;
        std::atomic<bool>& ended;
        std::thread maker;
        std::thread player;
        ~Stages()
        {
            ended.store(true, std::memory_order_relaxed);
            visitingEnds();
            if (player.joinable())
                player.join();
            if (maker.joinable())
                maker.join();
        }
    } stages{[&] { finish(visitingDone); }, m_ended, {}, {}};
    stages.maker = std::thread([&] {
        std::size_t nextFirst = 0;
        std::size_t length = kFirstRun;
        for (std::size_t r = 0;; ++r) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                visitedOne.wait(lock, [&] { return r < visited + kRunsHeld || visitingDone || playingDone; });
                if (visitingDone || playingDone)
                    break;
            }
            Run& run = runs[r % kRunsHeld];
            if (!make(run, nextFirst, length))
                break;
            const bool thrown = run.thrown != nullptr;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                made = r + 1;
            }
            madeOne.notify_one();
            if (thrown)
                break;
        }
        finish(makingDone);
    });
    stages.player = std::thread([&] {
        for (std::size_t r = 0;; ++r) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                madeOne.wait(lock, [&] { return r < made || makingDone || visitingDone; });
                if (visitingDone || r >= made)
                    break;
            }
            const bool goesOn = play(runs[r % kRunsHeld]);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                played = r + 1;
            }
            playedOne.notify_one();
            if (!goesOn)
                break;
        }
        finish(playingDone);
    });

    PlayOutcome outcome = PlayOutcome{PlayEnd::Finished, 0};
    for (std::size_t r = 0;; ++r) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            playedOne.wait(lock, [&] { return r < played || playingDone; });
            if (r >= played)
                break;
        }
        const bool goesOn = visit(runs[r % kRunsHeld], visitor, outcome);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            visited = r + 1;
        }
        visitedOne.notify_one();
        if (!goesOn)
            return outcome;
    }
    return m_visitor.sawTheStop ? m_visitor.outcome : outcome;
}

} // namespace

PlayOutcome playBatch(DirectoryModel& model, const NameList& names, const RenameRequest& request,
                      PlanVisitor& visitor, AfterTheStop afterTheStop, FileRefusals* known)
{
    if (known != nullptr && known->size() != names.size())
        known = nullptr;
    const NameRule rule(request);
    model.playNewNamesOf(names, rule);
    Walk walk(model, names, rule, afterTheStop, known);
    return names.size() >= kFewestNamesForThreads ? walk.onThreads(visitor) : walk.onThisThread(visitor);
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
    if (const Result<void> read = model.readDirectory(std::move(directory), path, names.size()); !read)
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
