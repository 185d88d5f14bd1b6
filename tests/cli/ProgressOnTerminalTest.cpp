// The progress line of the real program, on a pseudo-terminal: it shows on
// standard error when that is a terminal, never elsewhere and never before
// its delay, and it is gone when the batch ends, leaving the -v lines and
// the messages on the same terminal as clean as without it. The program runs
// as built for these tests, whose delay comes from MARV_CLI_PROGRESS_AFTER_MS.
#include "CliProcess.h"
#include "PseudoTerminal.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace marv::test {
namespace {

CliInvocation withDelay(std::vector<std::string> arguments, const char* milliseconds)
{
    CliInvocation invocation{std::move(arguments), {}, {}};
    invocation.environment = {std::string("MARV_CLI_PROGRESS_AFTER_MS=") + milliseconds};
    invocation.program = MARV_CLI_QUICK_PROGRESS_PATH;
    return invocation;
}

class ProgressOnTerminal : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 1; i <= 12; ++i) {
            const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
            tree.add({"f" + number});
            lines.push_back("f" + number + " -> g" + number);
        }
    }

    ScratchTree tree;
    PseudoTerminal terminal;
    std::vector<std::string> lines; // what -v prints
};

TEST_F(ProgressOnTerminal, ShowsOnStandardErrorAndIsWipedAtTheEnd)
{
    const CliOutcome outcome = runCli(withDelay({"-v", "-C", tree.path(), "f", "g"}, "0"),
                                      CliStreams{-1, terminal.programSide(), {}});
    EXPECT_EQ(outcome.exitStatus, 0);
    std::string expectedOut;
    for (const std::string& line : lines)
        expectedOut += line + "\n";
    EXPECT_EQ(outcome.out, expectedOut);

    const std::string shown = terminal.takeOutput();
    EXPECT_EQ(shown.rfind("\r1 of 12, ", 0), 0u) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    EXPECT_EQ(screenLines(shown), std::vector<std::string>{""});
}

TEST_F(ProgressOnTerminal, LeavesTheVerboseLinesOnTheSameTerminalClean)
{
    const CliOutcome outcome = runCli(withDelay({"-v", "-C", tree.path(), "f", "g"}, "0"),
                                      CliStreams{terminal.programSide(), terminal.programSide(), {}});
    EXPECT_EQ(outcome.exitStatus, 0);
    const std::string shown = terminal.takeOutput();
    EXPECT_NE(shown.find("1 of 12, "), std::string::npos) << shown;
    std::vector<std::string> expected = lines;
    expected.push_back("");
    EXPECT_EQ(screenLines(shown), expected);
}

TEST_F(ProgressOnTerminal, WipedBeforeAMessage)
{
    tree.add({"g02"}); // listed too: 13 names
    const CliOutcome outcome = runCli(withDelay({"-C", tree.path(), "f", "g"}, "0"),
                                      CliStreams{-1, terminal.programSide(), {}});
    EXPECT_EQ(outcome.exitStatus, 1);
    const std::string shown = terminal.takeOutput();
    EXPECT_NE(shown.find("1 of 13, "), std::string::npos) << shown;
    EXPECT_EQ(screenLines(shown),
              (std::vector<std::string>{"marvolettiskand-cli: f02 -> g02: I/O error 183. (File exists) A file named "
                                        "'g02' is already in this folder.",
                                        ""}));
}

TEST_F(ProgressOnTerminal, NotBeforeItsDelay)
{
    const CliOutcome outcome = runCli(withDelay({"-C", tree.path(), "f", "g"}, "3600000"),
                                      CliStreams{-1, terminal.programSide(), {}});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(terminal.takeOutput(), "");
}

TEST_F(ProgressOnTerminal, NeverWhereStandardErrorIsNoTerminal)
{
    const CliOutcome outcome = runCli(withDelay({"-C", tree.path(), "f", "g"}, "0"),
                                      CliStreams{terminal.programSide(), -1, {}});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(terminal.takeOutput(), "");
}

// The program itself reads no such variable: the name is only in the build
// for tests. (Timing the program's own second would depend on the load.)
TEST(ProgressDelayVariable, OnlyInTheBuildForTests)
{
    const auto holdsTheName = [](const char* path) {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_FALSE(bytes.empty()) << path;
        return bytes.find("MARV_CLI_PROGRESS_AFTER_MS") != std::string::npos;
    };
    EXPECT_FALSE(holdsTheName(MARV_CLI_PATH));
    EXPECT_TRUE(holdsTheName(MARV_CLI_QUICK_PROGRESS_PATH));
}

} // namespace
} // namespace marv::test
