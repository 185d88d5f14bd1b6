// The walk of a batch over the model on its three threads (a list long
// enough that it makes, plays and visits the runs at once): stops, failures
// and visitors that end it early come out as the walk on one thread gives
// them, and no thread outlives the walk.
#include "batch/BatchPlan.h"
#include "core/NameList.h"
#include "core/NameRewrite.h"
#include "core/NameRule.h"
#include "listing/Listing.h"
#include "listing/MaskList.h"
#include "volumes/DirectoryModel.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marv {
namespace {

using testsupport::ScratchDirectory;

// More names than the walk takes on one thread.
constexpr int kNames = 20000;

std::string numbered(char letter, int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "%c%05d", letter, number);
    return name;
}

// A folder of f00000 ... f19999 and the g-names given (the targets that are
// taken), on tmpfs where there is one: twenty thousand files are made fast there.
class LongList : public testing::Test {
protected:
    void make(const std::vector<int>& takenTargets)
    {
        const std::string parent = folderParent();
        m_folder = parent.empty() ? std::make_unique<ScratchDirectory>() : std::make_unique<ScratchDirectory>(parent);
        std::vector<std::string> names;
        for (int i = 0; i < kNames; ++i)
            names.push_back(numbered('f', i));
        for (const std::string& name : names)
            touch(name);
        for (const int taken : takenTargets)
            touch(numbered('g', taken));
        m_names = NameList::of(names);
    }
    void touch(const std::string& name) const
    {
        const int fd = ::open((*m_folder / name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    DirectoryModel readModel() const
    {
        DirectoryModel model;
        const int fd = ::open(m_folder->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        // Told the list's length, as the preview's plan is: a read this long
        // hands its names to a thread of its own.
        EXPECT_TRUE(model.readDirectory(FileDescriptor(fd), m_folder->path(), m_names.size()));
        return model;
    }
    static std::string folderParent()
    {
        struct stat info {};
        return ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0
                   ? "/dev/shm"
                   : std::string();
    }

    std::unique_ptr<ScratchDirectory> m_folder;
    NameList m_names;
    const RenameRequest m_request{"f", "g"};
};

// Keeps each step's index and outcome, and may stop or throw before one.
class Recorder : public PlanVisitor {
public:
    enum class AtTheMark { Stops, Throws };
    static constexpr std::size_t kNoMark = ~std::size_t(0);
    explicit Recorder(std::size_t mark = kNoMark, AtTheMark atTheMark = AtTheMark::Stops)
        : m_mark(mark), m_atTheMark(atTheMark)
    {
    }

    bool stopRequested() override
    {
        if (indices.size() != m_mark)
            return false;
        if (m_atTheMark == AtTheMark::Throws)
            throw std::runtime_error("the visitor gives up");
        return true;
    }
    void visit(std::size_t index, std::size_t total, PlannedStep&& step) override
    {
        EXPECT_EQ(total, std::size_t(kNames));
        indices.push_back(index);
        outcomes.push_back(step.outcome);
        if (!step.result.ok())
            failed.push_back(index);
        if (step.outcome == PlannedOutcome::Renamed) {
            EXPECT_EQ(step.newName, "g" + step.listedName.substr(1)) << step.listedName;
        }
    }

    std::vector<std::size_t> indices;
    std::vector<PlannedOutcome> outcomes;
    std::vector<std::size_t> failed;

private:
    std::size_t m_mark;
    AtTheMark m_atTheMark;
};

void expectEveryIndexOnce(const std::vector<std::size_t>& indices, std::size_t count)
{
    ASSERT_EQ(indices.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(indices[i], i);
}

TEST_F(LongList, EveryNameVisitedInOrder)
{
    make({});
    DirectoryModel model = readModel();
    Recorder recorder;
    const PlayOutcome outcome = playBatch(model, m_names, m_request, recorder);
    EXPECT_EQ(outcome.end, PlayEnd::Finished);
    expectEveryIndexOnce(recorder.indices, kNames);
    EXPECT_TRUE(recorder.failed.empty());
}

// The stop falls in the first run, at the seam of two runs, and far into the
// list where the later stages are runs ahead.
TEST_F(LongList, StopsAtTheFirstTakenNameAndVisitsNothingAfterIt)
{
    for (const int stop : {0, 63, 64, 1087, 17345, kNames - 1}) {
        SCOPED_TRACE("the stop at " + std::to_string(stop));
        // A second taken name a little later, which the stop keeps from being met.
        make(stop + 3 < kNames ? std::vector<int>{stop, stop + 3} : std::vector<int>{stop});
        DirectoryModel model = readModel();
        Recorder recorder;
        const PlayOutcome outcome = playBatch(model, m_names, m_request, recorder);
        EXPECT_EQ(outcome.end, PlayEnd::StopsHere);
        EXPECT_EQ(outcome.index, std::size_t(stop));
        expectEveryIndexOnce(recorder.indices, std::size_t(stop) + 1);
        EXPECT_EQ(recorder.outcomes.back(), PlannedOutcome::StopsHere);
        EXPECT_EQ(recorder.failed, std::vector<std::size_t>{std::size_t(stop)});
    }
}

// The preview's play goes on past the stop: every later clash is told, and
// the counts add up to the list.
TEST_F(LongList, PlanPastTheStopTellsEveryLaterClash)
{
    make({100, 16384, 19999});
    const int fd = ::open(m_folder->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::atomic<bool> cancelled{false};
    const std::optional<BatchPlan> plan = planBatch(FileDescriptor(fd), m_folder->path(), m_names, m_request, cancelled);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->stopIndex, std::optional<std::size_t>(100));
    EXPECT_EQ(plan->renamedCount, 100u);
    EXPECT_EQ(plan->notReachedCount, std::size_t(kNames - 101));
    EXPECT_EQ(plan->wouldFailCount, 2u);
    ASSERT_EQ(plan->failures.size(), 3u);
    EXPECT_EQ(plan->failures[1].index, 16384u);
    EXPECT_EQ(plan->failures[2].index, 19999u);
    EXPECT_EQ(plan->outcomes.size(), std::size_t(kNames));
}

// A visitor that stops (a signal, a failed write) or throws ends the walk
// there, whichever run the later stages have reached; the walk's threads
// end with it, so that the model and the list may go at once.
TEST_F(LongList, AVisitorEndsTheWalkWhereItStopsOrThrows)
{
    make({});
    for (const std::size_t mark : {std::size_t(0), std::size_t(1), std::size_t(4096), std::size_t(12345)}) {
        SCOPED_TRACE("the visitor ends it before " + std::to_string(mark));
        {
            DirectoryModel model = readModel();
            Recorder stops(mark, Recorder::AtTheMark::Stops);
            const PlayOutcome outcome = playBatch(model, m_names, m_request, stops);
            EXPECT_EQ(outcome.end, PlayEnd::Stopped);
            EXPECT_EQ(outcome.index, mark);
            expectEveryIndexOnce(stops.indices, mark);
        }
        {
            DirectoryModel model = readModel();
            Recorder throws(mark, Recorder::AtTheMark::Throws);
            EXPECT_THROW(static_cast<void>(playBatch(model, m_names, m_request, throws)), std::runtime_error);
            expectEveryIndexOnce(throws.indices, mark);
        }
    }
}

// After the stop a visitor that stops still gets the stop as the outcome.
TEST_F(LongList, AStopRequestedAfterTheFailureGivesTheFailure)
{
    make({5000});
    DirectoryModel model = readModel();
    Recorder recorder(9000);
    const PlayOutcome outcome = playBatch(model, m_names, m_request, recorder, AfterTheStop::PlaysTheRest);
    EXPECT_EQ(outcome.end, PlayEnd::StopsHere);
    EXPECT_EQ(outcome.index, 5000u);
    expectEveryIndexOnce(recorder.indices, 9000);
}

// The number of the f-name the current folder gives last when read.
int numberReadLast()
{
    DIR* const folder = ::opendir(".");
    if (folder == nullptr)
        throw std::runtime_error("cannot read the folder");
    std::string last;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == 'f')
            last = entry->d_name;
    }
    ::closedir(folder);
    return std::stoi(last.substr(1));
}

// The command line's dry run asks about the files while it lists them, a
// few chunks at a time, and the last names, fewer than a chunk, once the
// listing ends; where the helpers lag behind, the chunks after are asked
// once the listing's bytes have their place. Either way an immutable file
// far into the list, or among the last read, stops the batch where the real
// run would.
TEST_F(LongList, AFileTheListingLeftUnaskedIsAskedLater)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "chattr +i needs root";
    make({});
    ASSERT_EQ(::chdir(m_folder->path().c_str()), 0);
    const NameRule rule(m_request);
    // The last name the folder gives is in the listing's last chunk, which is short.
    for (const int immutableAt : {12345, numberReadLast()}) {
        const std::string immutable = *m_folder / numbered('f', immutableAt);
        if (std::system(("chattr +i '" + immutable + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "the file system here takes no immutable flag";
        struct Unflag {
            std::string path;
            ~Unflag()
            {
                if (std::system(("chattr -i '" + path + "'").c_str()) != 0)
                    ADD_FAILURE() << "cannot take the flag off " << path;
            }
        } unflag{immutable};
        // None asked ahead, a few, every one.
        for (const std::size_t mostChunksAsked : {std::size_t(0), std::size_t(2), DirectoryModel::kMostChunksAsked}) {
            SCOPED_TRACE("immutable " + std::to_string(immutableAt) + ", chunks asked at once: "
                         + std::to_string(mostChunksAsked));
            DirectoryModel model;
            const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(model.prepare(FileDescriptor(fd), m_folder->path()));
            model.askAheadWhileListing([&rule](std::string_view name) { return rule.newNameFor(name, 0) != name; },
                                       mostChunksAsked);
            NameList names;
            ASSERT_TRUE(listCurrentDirectoryInto(names, splitMaskList("*.*"), model));
            ASSERT_EQ(names, m_names);
            Recorder recorder;
            const PlayOutcome outcome = playBatch(model, names, m_request, recorder);
            EXPECT_EQ(outcome.end, PlayEnd::StopsHere);
            EXPECT_EQ(outcome.index, std::size_t(immutableAt));
            EXPECT_EQ(recorder.failed, std::vector<std::size_t>{std::size_t(immutableAt)});
        }
    }
}

} // namespace
} // namespace marv
