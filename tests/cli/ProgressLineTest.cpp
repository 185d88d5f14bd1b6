// The progress line on its own, on a pseudo-terminal and by a clock of the
// test's: when it first shows, how often it is redrawn, what it says, that it
// fits the terminal's width, that it is wiped without a trace, and that it
// never shows where no terminal is.
#include "PseudoTerminal.h"
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace marv::test {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressLine::Clock;

Clock::time_point g_now;

Clock::time_point testNow()
{
    return g_now;
}

void at(Clock::duration sinceStart)
{
    g_now = Clock::time_point{} + sinceStart;
}

struct Step {
    std::chrono::milliseconds at;
    std::size_t index;
    const char* name;
    std::string written; // what reaches the terminal at that step
};

TEST(ProgressLine, ShowsAfterASecondAndAFewTimesASecondAtMost)
{
    PseudoTerminal terminal;
    at(0ms);
    ProgressLine line(terminal.programSide(), ProgressLine::Timing{}, &testNow);
    const Step steps[] = {
        {0ms, 0, "a", ""},
        {999ms, 1, "b", ""},
        {1000ms, 2, "c", "\r3 of 10, 2.0/s: c"},
        {1100ms, 3, "d", ""},
        {1249ms, 4, "e", ""},
        {1250ms, 5, "f", "\r6 of 10, 4.0/s: f"},
        {1300ms, 6, "ggggggggg", ""},
        {2000ms, 6, "ggggggggg", "\r7 of 10, 3.0/s: ggggggggg"},
        // Shorter than what stands on the line: blanks wipe the rest.
        {2250ms, 7, "h", "\r8 of 10, 3.1/s: h        "},
        {5000ms, 9, "j", "\r10 of 10, 1.8/s: j"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        at(step.at);
        line.update(step.index, 10, step.name);
        EXPECT_EQ(terminal.takeOutput(), step.written);
    }
    EXPECT_TRUE(line.shown());
    line.clear();
    EXPECT_EQ(terminal.takeOutput(), "\r" + std::string(18, ' ') + "\r");
    EXPECT_FALSE(line.shown());
    line.clear();
    EXPECT_EQ(terminal.takeOutput(), "");
}

TEST(ProgressLine, WipedLineLeavesAnEmptyScreenAndComesBackWhenDue)
{
    PseudoTerminal terminal;
    at(0ms);
    std::string screen;
    {
        ProgressLine line(terminal.programSide(), ProgressLine::Timing{0ms, 250ms}, &testNow);
        line.update(0, 3, "first name");
        line.clear(); // before a line of other output
        at(100ms);
        line.update(1, 3, "second");
        EXPECT_FALSE(line.shown());
        at(250ms);
        line.update(1, 3, "second");
        EXPECT_TRUE(line.shown());
        screen = terminal.takeOutput();
        EXPECT_EQ(screenLines(screen), std::vector<std::string>{"2 of 3, 4.0/s: second"});
    }
    // Gone with the object, as on every way out of a batch.
    screen += terminal.takeOutput();
    EXPECT_EQ(screenLines(screen), std::vector<std::string>{""});
    EXPECT_EQ(screen.find('\n'), std::string::npos);
}

TEST(ProgressLine, FitsTheTerminalAndShowsNamesEscaped)
{
    struct Case {
        unsigned short columns;
        std::string name;
        std::string written;
    };
    const Case cases[] = {
        {80, "new\nline\x1b[2J", "\r1 of 1, 0.0/s: new\\nline\\x1b[2J"},
        // The last column stays free; a UTF-8 character is never cut in two.
        {20, "abcdefghijklmnop", "\r1 of 1, 0.0/s: abcd"},
        {19, "ab\xc3\xa9", "\r1 of 1, 0.0/s: ab"},
        {20, "ab\xc3\xa9", "\r1 of 1, 0.0/s: ab\xc3\xa9"},
        {1, "a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal(c.columns);
        at(0ms);
        ProgressLine line(terminal.programSide(), ProgressLine::Timing{0ms, 250ms}, &testNow);
        line.update(0, 1, c.name);
        EXPECT_EQ(terminal.takeOutput(), c.written);
    }
}

TEST(ProgressLine, NeverShowsWhereNoTerminalIs)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    at(0ms);
    {
        ProgressLine line(fds[1], ProgressLine::Timing{0ms, 250ms}, &testNow);
        for (int second = 0; second < 10; ++second) {
            at(std::chrono::seconds(second));
            line.update(std::size_t(second), 10, "name");
        }
        EXPECT_FALSE(line.shown());
    }
    char byte;
    EXPECT_EQ(::read(fds[0], &byte, 1), -1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ProgressLine, DelayFromTheEnvironmentForTests)
{
    struct Case {
        const char* value; // nullptr: unset
        long long showAfterMs;
    };
    const Case cases[] = {{nullptr, 1000}, {"", 1000}, {"abc", 1000}, {"12x", 1000},
                          {"-5", 1000},    {"0", 0},    {"250", 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            ::setenv("MARV_CLI_PROGRESS_AFTER_MS", c.value, 1);
        else
            ::unsetenv("MARV_CLI_PROGRESS_AFTER_MS");
        const ProgressLine::Timing timing = ProgressLine::defaultTiming();
        EXPECT_EQ(timing.showAfter.count(), c.showAfterMs);
        EXPECT_EQ(timing.redrawEvery, 250ms);
    }
    ::unsetenv("MARV_CLI_PROGRESS_AFTER_MS");
}

} // namespace
} // namespace marv::test
