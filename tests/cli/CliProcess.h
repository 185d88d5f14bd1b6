// Runs the built marvolettiskand-cli as a child process and captures what
// it prints and how it ends.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace marv::test {

struct CliOutcome {
    int exitStatus = -1; // -1 when the process did not exit normally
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
};

CliOutcome runCli(const CliInvocation& invocation);
inline CliOutcome runCli(std::vector<std::string> arguments)
{
    return runCli(CliInvocation{std::move(arguments), {}, {}});
}

// Whether `program ARGS` can be started and exits with 0 (e.g. a ptrace check).
bool commandSucceeds(const std::vector<std::string>& command);

} // namespace marv::test
