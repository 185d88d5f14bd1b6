/*
 * Runs renameRun on real files and compares what it reports with what it leaves on disk. Three
 * parameterized suites share one pattern: a table row sets up a scratch directory that is also the
 * current directory, the run renames the listed names in it, and the outcome or exception, the
 * callbacks and the directory are checked against the row. The observers turn each callback into a
 * short string in one vector, so a single comparison covers both content and order. Two plain
 * tests at the end cover a re-read that throws and a run without re-read or observer.
 */
#include "core/Exception.h"
#include "core/RenameRun.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace marv {
namespace {

// Notes success as "a>b" and failure as "a!b:code". It overrides neither stopRequested nor
// starting, so these runs go by the base class's answers.
struct RecordingObserver : RenameObserver {
    std::vector<std::string> events;
    void renamed(const std::string& listed, const std::string& newName) override
    {
        events.push_back(listed + ">" + newName);
    }
    void failed(const std::string& listed, const std::string& newName, const RenameResult& result) override
    {
        events.push_back(listed + "!" + newName + ":" + std::to_string(result.code));
    }
};

// Files and names are separate lists so that a row can list a name twice, or put a file on disk
// that the run isn't told about, such as the b3 that blocks a3.
struct RunCase {
    const char* what;
    // A name ending in a slash, such as "sub/", becomes a directory instead.
    std::vector<std::string> files; // created with their own name as content
    std::vector<std::string> names; // the run's snapshot
    RenameRequest request;
    // One re-read follows each completed rename, even of a name that stays the same, and none
    // follows the failing one: when the third of five fails, the count is 2.
    int rereads;
    std::string error; // empty when the run succeeds
    std::int32_t code;
    std::string after;
    std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's title in its messages
// instead of a dump of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class RenameRunOnDisk : public ::testing::TestWithParam<RunCase> {
protected:
    test::ScratchDirectory dir;
    // The run gets bare names and no directory, so they resolve against the current one. This must
    // stay declared after dir: members are built in order and destroyed in reverse, so the scope
    // ends while the directory object still exists.
    test::CurrentDirectoryScope inside{dir.path()};
};

TEST_P(RenameRunOnDisk, RenamesInOrderAndStopsAtTheFirstFailure)
{
    const RunCase& c = GetParam();
    for (const std::string& name : c.files) {
        // back() needs a non-empty string, so no row may list an empty file name.
        if (name.back() == '/')
            ASSERT_EQ(::mkdir((dir / name).c_str(), 0755), 0);
        else
            test::writeFile(dir / name, name);
    }
    int rereads = 0;
    RecordingObserver observer;
    std::string error;
    std::int32_t code = 0;
    try {
        // On a failure these two checks are skipped and the handler fills error and code. A run
        // that ends the wrong way still shows, since both are compared with the row after the try
        // block.
        const RunOutcome outcome = renameRun(NameList::of(c.names), c.request, [&] { ++rereads; }, &observer);
        EXPECT_EQ(outcome.end, RunEnd::Finished);
        // Names that did not change count as done too: "a.txt" listed twice with nothing to
        // replace gives 2.
        EXPECT_EQ(outcome.done, c.names.size());
    } catch (const EInOutError& e) {
        error = e.message();
        code = e.code();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(rereads, c.rereads);
    EXPECT_EQ(test::describeDirectory(dir.path()), c.after);
    // In a failing row the last event is the failure itself, so the observer has to be told before
    // the exception leaves the run.
    EXPECT_EQ(observer.events, c.events);
}

const RenameRequest kOneToTwo{"1", "2", LowerCase::Off};

INSTANTIATE_TEST_SUITE_P(Runs, RenameRunOnDisk, ::testing::Values(
    RunCase{"collision", {"a1.txt", "a2.txt"}, {"a1.txt", "a2.txt"}, kOneToTwo, 0, "I/O error 183", 183,
            "a1.txt=a1.txt a2.txt=a2.txt", {"a1.txt!a2.txt:183"}},
    RunCase{"chain", {"b.txt", "c.txt"}, {"b.txt", "c.txt"}, {"b", "d", LowerCase::Off}, 2, "", 0,
            "c.txt=c.txt d.txt=b.txt", {"b.txt>d.txt", "c.txt>c.txt"}},
    RunCase{"extension", {"a.txt", "b.txt"}, {"a.txt", "b.txt"}, {".txt", ".doc", LowerCase::Off}, 2, "", 0,
            "a.doc=a.txt b.doc=b.txt", {"a.txt>a.doc", "b.txt>b.doc"}},
    RunCase{"listed twice", {"a.txt"}, {"a.txt", "a.txt"}, {"a", "z", LowerCase::Off}, 1, "File not found", 2,
            "z.txt=a.txt", {"a.txt>z.txt", "a.txt!z.txt:2"}},
    RunCase{"listed twice, unchanged", {"a.txt"}, {"a.txt", "a.txt"}, {"q", "z", LowerCase::Off}, 2, "", 0,
            "a.txt=a.txt", {"a.txt>a.txt", "a.txt>a.txt"}},
    RunCase{"listed twice, then a failure in the middle", {"k", "a1", "a2", "b1"}, {"k", "k", "a1", "a2"},
            {"a", "b", LowerCase::Off}, 2, "I/O error 183", 183, "a1=a1 a2=a2 b1=b1 k=k",
            {"k>k", "k>k", "a1!b1:183"}},
    RunCase{"empty new name", {"abc.txt", "x"}, {"abc.txt", "x"}, {"abc.txt", "", LowerCase::Off}, 0,
            "Invalid filename", 3, "abc.txt=abc.txt x=x", {"abc.txt!:3"}},
    RunCase{"separator in new name", {"sub/", "a"}, {"a"}, {"a", "sub/a", LowerCase::Off}, 0, "Invalid filename",
            3, "a=a sub/", {"a!sub/a:3"}},
    RunCase{"third of five", {"a1", "a2", "a3", "a4", "a5", "b3"}, {"a1", "a2", "a3", "a4", "a5"},
            {"a", "b", LowerCase::Off}, 2, "I/O error 183", 183, "a3=a3 a4=a4 a5=a5 b1=a1 b2=a2 b3=b3",
            {"a1>b1", "a2>b2", "a3!b3:183"}},
    RunCase{"lower case only", {"README.TXT", "x.txt"}, {"README.TXT", "x.txt"}, {"q", "q", LowerCase::On}, 2, "",
            0, "readme.txt=README.TXT x.txt=x.txt", {"README.TXT>readme.txt", "x.txt>x.txt"}},
    RunCase{"empty list", {"a"}, {}, kOneToTwo, 0, "", 0, "a=a", {}}));

// What the failure tells whoever catches it: everything a message needs,
// from the exception alone.
struct ReasonCase {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> names;
    RenameRequest request;
    // Stays 0 when the name is refused before the system is asked, as with the empty new name.
    int errnoValue;
    // The name in hand at the failure, not the first of the list: k1 becomes k2, then the missing
    // q1 is reported with q2 as its new name.
    std::string fileName;
    std::string newName;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.what; }

class RenameRunFailure : public ::testing::TestWithParam<ReasonCase> {
protected:
    test::ScratchDirectory dir;
    test::CurrentDirectoryScope inside{dir.path()};
};

TEST_P(RenameRunFailure, CarriesItsReason)
{
    const ReasonCase& c = GetParam();
    for (const std::string& name : c.files)
        test::writeFile(dir / name, name);
    try {
        (void)renameRun(NameList::of(c.names), c.request, nullptr);
        // FAIL returns from the test rather than throwing, so the handler below does not see it.
        FAIL() << "the run succeeded";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.cause(), InOutCause::RenameFailed);
        EXPECT_EQ(e.errnoValue(), c.errnoValue);
        EXPECT_EQ(e.fileName(), c.fileName);
        EXPECT_EQ(e.newName(), c.newName);
        // No file here is left half way under a temporary name, so there is none to report.
        EXPECT_EQ(e.strandedName(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, RenameRunFailure, ::testing::Values(
    ReasonCase{"new name taken", {"a1.txt", "a2.txt"}, {"a1.txt", "a2.txt"}, kOneToTwo, EEXIST, "a1.txt", "a2.txt"},
    ReasonCase{"file gone", {"k1"}, {"k1", "q1"}, kOneToTwo, ENOENT, "q1", "q2"},
    ReasonCase{"refused before any system call", {"x"}, {"x"}, {"x", "", LowerCase::Off}, 0, "x", ""}));

// Asked whether to stop before every rename; a stop asked for while a name
// is in hand is acted on before the next one.
struct StoppingObserver : RenameObserver {
    bool requested = false;
    // Zero-based index of the name during which the stop is asked for; empty means not at all.
    std::optional<std::size_t> requestWhileStarting;
    std::vector<std::string> events;

    bool stopRequested() override
    {
        // Logged whatever the answer, so the events also prove where the run asks: once ahead of
        // each name, before starting.
        events.push_back("ask");
        return requested;
    }
    void starting(std::size_t index, std::size_t total, const std::string& listed) override
    {
        events.push_back(std::to_string(index) + "/" + std::to_string(total) + " " + listed);
        // An empty optional compares unequal to every index, so no separate check is needed.
        if (requestWhileStarting == index)
            requested = true;
    }
    void renamed(const std::string& listed, const std::string& newName) override
    {
        events.push_back(listed + ">" + newName);
    }
    void failed(const std::string& listed, const std::string& newName, const RenameResult& result) override
    {
        events.push_back(listed + "!" + newName + ":" + std::to_string(result.code));
    }
};

struct StopCase {
    const char* what;
    // Only names beginning with 'a' are handed to the run; others, such as b2, just lie in the
    // way, and a row with only "x" gives an empty list.
    std::vector<std::string> files;
    bool requestedAtStart;
    std::optional<std::size_t> requestWhileStarting;
    // Compared, like done, only when code is 0, because a run that throws returns no outcome.
    RunEnd end;
    std::size_t done;
    std::int32_t code; // of the failure that ends the run instead, else 0
    std::string after;
    std::vector<std::string> events;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class RenameRunStops : public ::testing::TestWithParam<StopCase> {
protected:
    test::ScratchDirectory dir;
    test::CurrentDirectoryScope inside{dir.path()};
};

TEST_P(RenameRunStops, StopsBetweenRenamesAndTellsWhere)
{
    const StopCase& c = GetParam();
    for (const std::string& name : c.files)
        test::writeFile(dir / name, name);
    std::vector<std::string> names;
    for (const std::string& name : c.files)
        if (name[0] == 'a')
            names.push_back(name);
    StoppingObserver observer;
    observer.requested = c.requestedAtStart;
    observer.requestWhileStarting = c.requestWhileStarting;
    int rereads = 0;
    // No row expects 999, so an outcome that was never assigned cannot pass for a real one.
    RunOutcome outcome{RunEnd::Finished, 999};
    std::int32_t code = 0;
    try {
        outcome = renameRun(NameList::of(names), {"a", "b", LowerCase::Off}, [&] { ++rereads; }, &observer);
    } catch (const EInOutError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.done, c.done);
        EXPECT_EQ(rereads, int(c.done));
    }
    EXPECT_EQ(test::describeDirectory(dir.path()), c.after);
    EXPECT_EQ(observer.events, c.events);
}

// A request made during index 1 of four still lets a2 become b2; the next question is answered
// yes, so the run stops with 2 done and a3 and a4 untouched. With only two names no question
// follows the last, so the same request ends in Finished.
INSTANTIATE_TEST_SUITE_P(Runs, RenameRunStops, ::testing::Values(
    StopCase{"asked before the first rename", {"a1", "a2"}, true, {}, RunEnd::Stopped, 0, 0, "a1=a1 a2=a2",
             {"ask"}},
    StopCase{"asked while the second is in hand", {"a1", "a2", "a3", "a4"}, false, 1, RunEnd::Stopped, 2, 0,
             "a3=a3 a4=a4 b1=a1 b2=a2",
             {"ask", "0/4 a1", "a1>b1", "ask", "1/4 a2", "a2>b2", "ask"}},
    StopCase{"asked while the last is in hand: nothing is left to stop", {"a1", "a2"}, false, 1, RunEnd::Finished,
             2, 0, "b1=a1 b2=a2", {"ask", "0/2 a1", "a1>b1", "ask", "1/2 a2", "a2>b2"}},
    StopCase{"asked while a rename that fails is in hand: the failure ends it", {"a1", "a2", "b2"}, false, 1,
             RunEnd::Finished, 1, 183, "a2=a2 b1=a1 b2=b2",
             {"ask", "0/2 a1", "a1>b1", "ask", "1/2 a2", "a2!b2:183"}},
    StopCase{"never asked", {"a1", "a2"}, false, {}, RunEnd::Finished, 2, 0, "b1=a1 b2=a2",
             {"ask", "0/2 a1", "a1>b1", "ask", "1/2 a2", "a2>b2"}},
    StopCase{"an empty list asks nothing", {"x"}, true, {}, RunEnd::Finished, 0, 0, "x=x", {}}));

// Whatever the re-read throws must reach the caller as it is, neither swallowed nor turned into a
// rename failure, and must end the run at once.
TEST(RenameRun, LetsTheRereadExceptionPassUnchanged)
{
    test::ScratchDirectory dir;
    test::CurrentDirectoryScope inside(dir.path());
    test::writeFile(dir / "a1", "1");
    test::writeFile(dir / "b1", "2");
    // Derives from nothing, so no handler for a known exception class can match it by accident.
    struct RereadFailed {
        int id;
    };
    int rereads = 0;
    try {
        renameRun(NameList::of({"a1", "b1"}), kOneToTwo, [&] {
            ++rereads;
            throw RereadFailed{42};
        });
        FAIL() << "no exception";
    } catch (const RereadFailed& e) {
        EXPECT_EQ(e.id, 42);
    }
    EXPECT_EQ(rereads, 1);
    // The rename before the failed re-read has taken effect; the next name is untouched.
    EXPECT_EQ(test::describeDirectory(dir.path()), "a2=1 b1=2");

    try {
        // The first run never reached b1, so it is still there to rename, and this re-read is
        // called too. Now the exception is one of the program's own, which a handler inside the
        // run could more easily mistake for a rename failure.
        renameRun(NameList::of({"b1"}), kOneToTwo, [] { throw EOutOfResources(); });
        FAIL() << "no exception";
    } catch (const EInOutError&) {
        FAIL() << "changed into a rename failure";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.message(), "Unable to insert a line");
    }
}

// Both callbacks are optional: the run has to leave out the calls and still turn a1 into a2.
TEST(RenameRun, WorksWithoutRereadOrObserver)
{
    test::ScratchDirectory dir;
    test::CurrentDirectoryScope inside(dir.path());
    test::writeFile(dir / "a1", "1");
    renameRun(NameList::of({"a1"}), kOneToTwo, nullptr);
    EXPECT_EQ(test::describeDirectory(dir.path()), "a2=1");
}

} // namespace
} // namespace marv
