// How a batch ends when it is stopped from outside: by SIGINT, SIGTERM or
// SIGHUP, or by an output it cannot write (a closed pipe, /dev/full). strace
// lands each signal inside a chosen rename, or holds a rename open while the
// reader goes away, so that every stop comes at a known place. Whatever the
// stop, the rename in hand is done and none after it, nothing is lost, the
// log shows exactly the renames done, the last line on standard error says
// where the batch stopped, and the exit status says why.
#include "CliProcess.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <unistd.h>

namespace marv::test {
namespace {

const std::string kProgram = "marvolettiskand-cli: ";

// "f0001" padded with 'x' to `length` bytes; the batch turns its "f" into "g".
std::string listedName(int number, std::size_t length)
{
    char head[16];
    std::snprintf(head, sizeof head, "f%04d", number);
    std::string name = head;
    if (name.size() < length)
        name.append(length - name.size(), 'x');
    return name;
}

std::string newName(std::string name)
{
    name[0] = 'g';
    return name;
}

enum class Output {
    Read,                   // a pipe that the test reads to the end
    PipeClosedFromTheStart, // a pipe whose reader is gone before the batch begins
    ReaderQuitsAfterALine,  // a pipe whose reader goes away after the first line
    DevFull,                // /dev/full: every write fails with ENOSPC
};

struct StopCase {
    const char* what;
    int files;
    std::size_t nameLength;
    std::vector<std::string> options; // before SEARCH REPLACE
    std::vector<std::string> strace;  // empty: no strace
    Output output;
    int status;
    std::string message;   // on stderr before the stop line
    std::string stoppedBy; // " by SIGTERM", or empty
    int done;              // -1: wherever the write error came; the test reads it off the stop line
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

std::vector<std::string> renameHeldAt(int number)
{
    return {"-e", "trace=renameat2", "-e", "inject=renameat2:delay_enter=500000:when=" + std::to_string(number)};
}

std::vector<std::string> signalInRename(const char* signal, int number)
{
    return {"-e", "trace=renameat2", "-e",
            std::string("inject=renameat2:signal=") + signal + ":when=" + std::to_string(number)};
}

const std::string kBrokenPipe = kProgram + "write error: " + std::strerror(EPIPE) + "\n";
const std::string kDiskFull = kProgram + "write error: " + std::strerror(ENOSPC) + "\n";

class BatchStops : public testing::TestWithParam<StopCase> {
protected:
    void SetUp() override
    {
        if (!GetParam().strace.empty() && !straceWorks())
            GTEST_SKIP() << "strace cannot trace here (no ptrace permission or no strace)";
    }
};

TEST_P(BatchStops, DoTheRenameInHandAndTellWhereTheyStopped)
{
    const StopCase& c = GetParam();
    ScratchTree tree;
    std::vector<std::string> names;
    for (int number = 1; number <= c.files; ++number) {
        names.push_back(listedName(number, c.nameLength));
        tree.add({names.back()});
    }

    CliInvocation invocation{c.options, underStrace(c.strace), {}};
    if (c.strace.empty())
        invocation.wrapper.clear();
    invocation.arguments.insert(invocation.arguments.end(), {"-C", tree.path(), "f", "g"});
    CliStreams streams;
    int handedOver = -1;
    switch (c.output) {
    case Output::Read:
        break;
    case Output::PipeClosedFromTheStart: {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);
        handedOver = fds[1];
        break;
    }
    case Output::ReaderQuitsAfterALine:
        streams.keepReadingOutput = [](const std::string& soFar) { return soFar.find('\n') == std::string::npos; };
        break;
    case Output::DevFull:
        handedOver = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(handedOver, 0);
        break;
    }
    streams.standardOutput = handedOver;
    const CliOutcome outcome = runCli(invocation, streams);
    if (handedOver >= 0)
        ::close(handedOver);

    EXPECT_EQ(outcome.exitStatus, c.status);
    EXPECT_EQ(outcome.killedBy, 0);

    // The last line: where it stopped.
    int done = c.done;
    if (done < 0) {
        const std::regex stopLine(".*stopped after ([0-9]+) of .*\n$", std::regex::extended);
        std::smatch found;
        ASSERT_TRUE(std::regex_match(outcome.err, found, stopLine)) << outcome.err;
        done = std::stoi(found[1]);
        EXPECT_GT(done, 1);
        EXPECT_LT(done, c.files);
    }
    EXPECT_EQ(outcome.err, c.message + kProgram + "stopped" + c.stoppedBy + " after " + std::to_string(done) + " of "
                               + std::to_string(c.files) + " names, before " + names[std::size_t(done)] + "\n");

    const auto given = [&c](const char* option) {
        return std::find(c.options.begin(), c.options.end(), option) != c.options.end();
    };
    const bool dryRun = given("-n");

    // The disk: the renames before the stop done, none after it, no file lost.
    TreeState expected;
    for (int i = 0; i < c.files; ++i) {
        const std::string& name = names[std::size_t(i)];
        expected[i < done && !dryRun ? newName(name) : name] = "file:" + name;
    }
    EXPECT_EQ(tree.state(), expected);

    // The log: every rename done (or planned), and no other; a reader that
    // went away has had the beginning of it.
    std::string log;
    const bool eachRename = given("-v") || dryRun;
    for (int i = 0; eachRename && i < done; ++i)
        log += names[std::size_t(i)] + " -> " + newName(names[std::size_t(i)]) + "\n";
    if (c.output == Output::Read) {
        EXPECT_EQ(outcome.out, log);
    }
    if (c.output == Output::ReaderQuitsAfterALine) {
        EXPECT_FALSE(outcome.out.empty());
        EXPECT_EQ(log.compare(0, outcome.out.size(), outcome.out), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, BatchStops, testing::Values(
    StopCase{"SIGINT in the fifth rename", 12, 5, {"-v"}, signalInRename("SIGINT", 5), Output::Read, 128 + SIGINT,
             "", " by SIGINT", 5},
    StopCase{"SIGTERM in the fifth rename", 12, 5, {"-v"}, signalInRename("SIGTERM", 5), Output::Read,
             128 + SIGTERM, "", " by SIGTERM", 5},
    StopCase{"SIGHUP in the fifth rename", 12, 5, {"-v"}, signalInRename("SIGHUP", 5), Output::Read, 128 + SIGHUP,
             "", " by SIGHUP", 5},
    StopCase{"SIGTERM without -v", 12, 5, {}, signalInRename("SIGTERM", 3), Output::Read, 128 + SIGTERM, "",
             " by SIGTERM", 3},
    StopCase{"SIGTERM in the first rename", 12, 5, {"-v"}, signalInRename("SIGTERM", 1), Output::Read,
             128 + SIGTERM, "", " by SIGTERM", 1},
    // The volume refuses RENAME_NOREPLACE, so each rename is a link and an
    // unlink; the signal comes in the link of the third one.
    StopCase{"SIGTERM between the two steps of a linked rename", 12, 5, {"-v"},
             {"-e", "trace=renameat2,linkat", "-e", "inject=renameat2:error=EINVAL", "-e",
              "inject=linkat:signal=SIGTERM:when=3"},
             Output::Read, 128 + SIGTERM, "", " by SIGTERM", 3},
    // A dry run renames nothing, and stops at the same place between names.
    StopCase{"/dev/full in a dry run", 12, 5, {"-n"}, {}, Output::DevFull, 1, kDiskFull, "", 1},
    StopCase{"a pipe closed from the start", 12, 5, {"-v"}, {}, Output::PipeClosedFromTheStart, 1, kBrokenPipe, "",
             1},
    StopCase{"/dev/full", 12, 5, {"-v"}, {}, Output::DevFull, 1, kDiskFull, "", 1},
    // Long names, so that the output fills its buffer a few times over; the
    // second rename is held until the reader has had the first line and gone.
    StopCase{"a reader that goes after the first line", 1000, 200, {"-v"}, renameHeldAt(2),
             Output::ReaderQuitsAfterALine, 1, kBrokenPipe, "", -1}));

// A signal while the directory is still being listed ends the program at
// once, as it always did: nothing has been done yet that a report could tell.
TEST(BatchStopsWhileListing, EndByTheSignalWithNothingDone)
{
    if (!straceWorks())
        GTEST_SKIP() << "strace cannot trace here (no ptrace permission or no strace)";
    ScratchTree tree;
    tree.addAll({{"f1"}, {"f2"}});
    const CliOutcome outcome = runCli(CliInvocation{
        {"-v", "-C", tree.path(), "f", "g"},
        underStrace({"-e", "trace=getdents64", "-e", "inject=getdents64:signal=SIGTERM:when=1"}),
        {}});
    EXPECT_EQ(outcome.killedBy, SIGTERM);
    EXPECT_EQ(outcome.out, "");
    const TreeState untouched{{"f1", "file:f1"}, {"f2", "file:f2"}};
    EXPECT_EQ(tree.state(), untouched);
}

} // namespace
} // namespace marv::test
