// The progress line of the real program, on a pseudo-terminal: it shows on
// standard error when that is a terminal, never elsewhere and never before
// its delay, and it is gone when the batch ends, leaving the -v lines and
// the messages on the same terminal as clean as without it. The delay comes
// from MARV_CLI_PROGRESS_AFTER_MS, which is there for tests like these.
#include "CliProcess.h"
#include "PseudoTerminal.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

namespace marv::test {
namespace {

std::vector<std::string> withDelay(const char* milliseconds)
{
    return {"env", std::string("MARV_CLI_PROGRESS_AFTER_MS=") + milliseconds};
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
    const CliOutcome outcome = runCli(CliInvocation{{"-v", "-C", tree.path(), "f", "g"}, withDelay("0"), {}},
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
    const CliOutcome outcome = runCli(CliInvocation{{"-v", "-C", tree.path(), "f", "g"}, withDelay("0"), {}},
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
    const CliOutcome outcome = runCli(CliInvocation{{"-C", tree.path(), "f", "g"}, withDelay("0"), {}},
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
    const CliOutcome outcome = runCli(CliInvocation{{"-C", tree.path(), "f", "g"}, withDelay("3600000"), {}},
                                      CliStreams{-1, terminal.programSide(), {}});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(terminal.takeOutput(), "");
}

TEST_F(ProgressOnTerminal, NeverWhereStandardErrorIsNoTerminal)
{
    const CliOutcome outcome = runCli(CliInvocation{{"-C", tree.path(), "f", "g"}, withDelay("0"), {}},
                                      CliStreams{terminal.programSide(), -1, {}});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(terminal.takeOutput(), "");
}

} // namespace
} // namespace marv::test
