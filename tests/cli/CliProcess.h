// Runs the built marvolettiskand-cli as a child process and captures what
// it prints and how it ends.
#pragma once

#include <functional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace marv::test {

struct CliOutcome {
    int exitStatus = -1; // -1 when the process did not exit normally
    int killedBy = 0;    // the signal that ended it, when one did
    std::string out;
    std::string err;
};

struct CliInvocation {
    std::vector<std::string> arguments;
    std::vector<std::string> wrapper;  // e.g. setpriv ... or strace ..., put before the program
    std::string workingDirectory;      // empty: the test's own
    // When set, the command leads a process group of its own, and this runs
    // on a thread while it does, with the group's id; runCli returns once
    // both have ended. It must leave the program able to end by itself: a
    // program it finds stopped, it continues before it returns.
    std::function<void(pid_t group)> whileRunning = {};
    // "NAME=value" entries put over the test's environment. Without an
    // XDG_STATE_HOME among them the program keeps its journal in a fresh
    // folder that is removed after it ends, never in the user's home.
    // Without an LC_ALL among them it runs under LC_ALL=C, in the texts of
    // the source ("LC_ALL=" leaves LANG and LC_MESSAGES to choose).
    std::vector<std::string> environment = {};
    // The program to run; empty: the one under test (MARV_CLI_PATH).
    std::string program = {};
};

// Where the program's standard output and error go instead of the pipes
// that runCli reads, and a look at the output as it comes.
struct CliStreams {
    int standardOutput = -1; // a descriptor of the test's, handed over as it is (/dev/full, a pty); -1: read
    int standardError = -1;
    // Called after each read of standard output with all of it so far;
    // false closes the reading end, as a reader that has had enough does.
    std::function<bool(const std::string& outSoFar)> keepReadingOutput;
};

// The program starts with the default action for every signal and none blocked,
// whatever the test runner left to its own children.
CliOutcome runCli(const CliInvocation& invocation);
CliOutcome runCli(const CliInvocation& invocation, const CliStreams& streams);
inline CliOutcome runCli(std::vector<std::string> arguments)
{
    return runCli(CliInvocation{std::move(arguments), {}, {}});
}

// Whether `program ARGS` can be started and exits with 0 (e.g. a ptrace check).
bool commandSucceeds(const std::vector<std::string>& command);

// A wrapper that runs the program under strace with `arguments` (-e ...),
// quiet, its trace thrown away or written to `traceFile`. LeakSanitizer
// cannot work under ptrace, so a sanitized program is told to leave leak
// checking out.
std::vector<std::string> underStrace(const std::vector<std::string>& arguments,
                                     const std::string& traceFile = "/dev/null");
// Whether strace can trace here (installed, and ptrace allowed).
bool straceWorks();

// Spawn attributes for a child that starts with every signal at its default
// action and none blocked, whatever the test's process has set, plus `flags`.
void initCleanSignalSpawn(posix_spawnattr_t& attributes, short flags);

} // namespace marv::test
