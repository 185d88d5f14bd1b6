// The directory watch: what it reports (and what it must not cost a re-entry
// for), that each watch keeps its own state and leaves the process's signals
// alone, that a look costs no system call while nothing happened, and that
// its rules hold where the kernel offers no ring.
#include "sys/DirectoryWatch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marv {
namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

std::string selfPath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, std::size_t(length)) : std::string();
}

// Every level above a watched directory is watched, and a change of such a
// level itself counts. The tree lives in the test binary's own directory,
// whose levels see no traffic from the tests that run beside this one.
class Tree : public test::ScratchDirectory {
public:
    Tree() : test::ScratchDirectory(testsupport::processDirectory())
    {
        for (const char* dir : { "up/work", "up/side", "other" })
            directory(dir);
        files({ "up/work/a1", "up/work/a2" });
    }
};

bool moved(const std::string& from) { return std::rename(from.c_str(), (from + ".moved").c_str()) == 0; }

TEST(DirectoryWatch, ReportsWhatBreaksThePathAndOnlyThat)
{
    const struct {
        const char* what;
        std::function<bool(const Tree&)> act;
        bool reported;
    } cases[] = {
        { "nothing", [](const Tree&) { return true; }, false },
        // The run's own renames must not cost it a re-entry each.
        { "a file inside renamed",
          [](const Tree& t) { return std::rename((t / "up/work/a1").c_str(), (t / "up/work/b1").c_str()) == 0; },
          false },
        { "a directory beside it moved", [](const Tree& t) { return moved(t / "up/side"); }, false },
        // Attribute changes of names inside a level, not on the path: the
        // link fallback's second name, other programs' files in /tmp.
        { "a file inside given other permissions", [](const Tree& t) { return ::chmod((t / "up/work/a1").c_str(), 0600) == 0; },
          false },
        { "a file inside given a second name",
          [](const Tree& t) { return ::link((t / "up/work/a1").c_str(), (t / "up/work/b1").c_str()) == 0; }, false },
        { "a directory beside it closed", [](const Tree& t) { return ::chmod((t / "up/side").c_str(), 0600) == 0; },
          false },
        { "a file beside it made with its times set",
          [](const Tree& t) {
              std::ofstream(t / "up/made");
              return ::utimensat(AT_FDCWD, (t / "up/made").c_str(), nullptr, 0) == 0;
          },
          false },
        { "the directory moved", [](const Tree& t) { return moved(t / "up/work"); }, true },
        { "the directory above moved", [](const Tree& t) { return moved(t / "up"); }, true },
        { "the directory removed",
          [](const Tree& t) {
              return ::unlink((t / "up/work/a1").c_str()) == 0 && ::unlink((t / "up/work/a2").c_str()) == 0
                  && ::rmdir((t / "up/work").c_str()) == 0;
          },
          true },
        { "the directory above closed", [](const Tree& t) { return ::chmod((t / "up").c_str(), 0600) == 0; }, true },
        { "the directory itself closed", [](const Tree& t) { return ::chmod((t / "up/work").c_str(), 0600) == 0; },
          true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Tree tree;
        DirectoryWatch watch;
        watch.start(tree / "up/work");
        // What came before the watch cannot be known: the first look says so.
        EXPECT_TRUE(watch.changedSinceLastLook());
        EXPECT_FALSE(watch.changedSinceLastLook());
        ASSERT_TRUE(c.act(tree));
        EXPECT_EQ(watch.changedSinceLastLook(), c.reported);
        // A look clears what it reported.
        EXPECT_FALSE(watch.changedSinceLastLook());
    }
}

// A look of one watch neither takes nor gives the other's news. The levels
// above the trees are shared with whatever else runs on the machine (ctest
// runs tests side by side), and a change of one of them wakes both
// watches: a sequence spoilt by such an outside event is tried again on
// fresh trees. Watches that shared their state would fail every time.
TEST(DirectoryWatch, EachWatchKeepsItsOwn)
{
    std::vector<bool> seen;
    const std::vector<bool> expected{false, true, false, true};
    for (int attempt = 0; attempt < 3 && seen != expected; ++attempt) {
        const Tree tree;
        DirectoryWatch work, other;
        work.start(tree / "up/work");
        other.start(tree / "other");
        (void)work.changedSinceLastLook();
        (void)other.changedSinceLastLook();
        seen.clear();
        ASSERT_TRUE(moved(tree / "up/work"));
        seen.push_back(other.changedSinceLastLook());
        seen.push_back(work.changedSinceLastLook());
        ASSERT_TRUE(moved(tree / "other"));
        seen.push_back(work.changedSinceLastLook());
        seen.push_back(other.changedSinceLastLook());
    }
    EXPECT_EQ(seen, expected) << "other, work after work moved; work, other after other moved";
}

// A mount's root is no entry of the directory above it for the kernel's
// events: it watches itself. Its own child, in a namespace of its own.
TEST(DirectoryWatch, SeesAChangeOfAMountsRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs in a namespace of its own";
    const Tree tree;
    const std::string mountPoint = tree / "up/work";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        DirectoryWatch watch;
        watch.start(mountPoint);
        (void)watch.changedSinceLastLook();
        const bool quiet = !watch.changedSinceLastLook();
        const bool closedSeen = ::chmod(mountPoint.c_str(), 0700) == 0 && watch.changedSinceLastLook();
        ::umount2(mountPoint.c_str(), MNT_DETACH);
        ::_exit(quiet && closedSeen ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the watch did not see the mount's root closed";
}

// The stop point of a run depends on it: a change that another process made
// before the look began is seen by that look.
TEST(DirectoryWatch, AChangeByAnotherProcessIsSeenAtTheNextLook)
{
    const Tree tree;
    DirectoryWatch watch;
    watch.start(tree / "up/work");
    (void)watch.changedSinceLastLook();
    const std::string from = tree / "up", to = tree / "up.moved";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(std::rename(from.c_str(), to.c_str()) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(watch.changedSinceLastLook());
}

volatile std::sig_atomic_t g_ownHandlerRan = 0;
void ownHandler(int) { g_ownHandlerRan = 1; }

TEST(DirectoryWatch, LeavesTheProcessesSignalsAlone)
{
    struct sigaction own {}, before {}, after {};
    own.sa_handler = ownHandler;
    sigemptyset(&own.sa_mask);
    ASSERT_EQ(::sigaction(SIGIO, &own, &before), 0);
    {
        const Tree tree;
        DirectoryWatch watch;
        watch.start(tree / "up/work");
        ASSERT_TRUE(moved(tree / "up/work"));
        EXPECT_TRUE(watch.changedSinceLastLook());
    }
    ASSERT_EQ(::sigaction(SIGIO, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, &ownHandler);
    EXPECT_EQ(g_ownHandlerRan, 0);
}

TEST(DirectoryWatch, WithoutAWatchEveryLookReportsAChange)
{
    const Tree tree;
    for (const std::string& directory : { std::string(), std::string("relative/dir"), tree / "missing" }) {
        SCOPED_TRACE(directory);
        DirectoryWatch watch;
        watch.start(directory);
        EXPECT_TRUE(watch.changedSinceLastLook());
        EXPECT_TRUE(watch.changedSinceLastLook());
    }
    DirectoryWatch neverStarted;
    EXPECT_TRUE(neverStarted.changedSinceLastLook());
}

// What the next test traces: a thousand looks at a quiet watch between two
// markers that the trace shows.
TEST(DirectoryWatch, QuietLooksForTheTrace)
{
    if (env("MARV_TRACED_LOOKS").empty())
        GTEST_SKIP() << "run under strace by ALookCostsNoSystemCallWhileNothingHappens";
    const Tree tree;
    DirectoryWatch watch;
    watch.start(tree / "up/work");
    (void)watch.changedSinceLastLook();
    int changes = 0;
    [[maybe_unused]] const ssize_t begun = ::write(2, "quiet-looks-begin\n", 18);
    const unsigned long readBefore = watch.eventsRead();
    for (int i = 0; i < 1000; ++i)
        changes += watch.changedSinceLastLook() ? 1 : 0;
    const unsigned long read = watch.eventsRead() - readBefore;
    [[maybe_unused]] const ssize_t ended = ::write(2, "quiet-looks-end\n", 16);
    EXPECT_EQ(changes, 0);
    // For the tracing test: how many looks met an event of something else
    // (another test's folder in /tmp) and read it.
    std::printf("quiet-looks-read %lu\n", read);
}

// A system call per look would cost a rename run a large share of its time
// (a rename takes a few microseconds, a system call here about one).
TEST(DirectoryWatch, ALookCostsNoSystemCallWhileNothingHappens)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    const test::ScratchDirectory scratch;
    const std::string trace = scratch / "looks.trace";
    std::vector<std::string> environment = test::tracedChildEnvironment();
    environment.push_back("MARV_TRACED_LOOKS=1");
    const test::ProcessResult result = test::runProcess(
        { "strace", "-qq", "-o", trace, selfPath(), "--gtest_filter=DirectoryWatch.QuietLooksForTheTrace" },
        environment);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_NE(result.output.find("[       OK ] DirectoryWatch.QuietLooksForTheTrace"), std::string::npos)
        << result.output;
    std::ifstream lines(trace);
    std::string line, between;
    bool inside = false, begun = false, ended = false;
    while (std::getline(lines, line)) {
        if (line.find("quiet-looks-begin") != std::string::npos) {
            inside = begun = true;
        } else if (line.find("quiet-looks-end") != std::string::npos) {
            inside = false;
            ended = true;
        } else if (inside) {
            between += line + "\n";
        }
    }
    ASSERT_TRUE(begun && ended) << trace;
    // Nothing happens on the path, but the levels above it are shared: a
    // folder of another process that changes in /tmp comes as an event, and
    // the look that finds it reads it (reads until EAGAIN, then re-arms the
    // ring). Those looks may cost exactly that; every other look, nothing.
    const std::string::size_type at = result.output.find("quiet-looks-read ");
    ASSERT_NE(at, std::string::npos) << result.output;
    const unsigned long eventLooks = std::stoul(result.output.substr(at + 17));
    std::istringstream calls(between);
    unsigned long rearms = 0;
    std::string other;
    while (std::getline(calls, line)) {
        if (line.rfind("io_uring_enter(", 0) == 0)
            ++rearms;
        else if (line.rfind("read(", 0) != 0)
            other += line + "\n";
    }
    EXPECT_EQ(other, "") << between;
    EXPECT_EQ(rearms, eventLooks) << between;
    if (eventLooks == 0)
        EXPECT_EQ(between, "");
}

// Where io_uring is missing or refused (old kernels, seccomp filters), each
// look asks the descriptor: the same answers, at a system call each.
TEST(DirectoryWatch, KeepsItsRulesWithoutTheKernelsRing)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    const test::ScratchDirectory scratch;
    const std::string trace = scratch / "ring.trace";
    const test::ProcessResult result = test::runProcess(
        { "strace", "-f", "-qq", "-o", trace, "-e", "trace=io_uring_setup", "-e", "inject=io_uring_setup:error=ENOSYS",
          selfPath(),
          "--gtest_filter=DirectoryWatch.ReportsWhatBreaksThePathAndOnlyThat:DirectoryWatch.EachWatchKeepsItsOwn:"
          "DirectoryWatch.AChangeByAnotherProcessIsSeenAtTheNextLook" },
        test::tracedChildEnvironment());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 3 tests."), std::string::npos) << result.output;
    std::ifstream lines(trace);
    std::string line;
    bool refused = false;
    while (std::getline(lines, line))
        refused = refused || line.find("(INJECTED)") != std::string::npos;
    EXPECT_TRUE(refused) << "io_uring_setup was never called";
}

} // namespace
} // namespace marv
