// Runs the built marvolettiskand-cli as a child process and captures what
// it prints and how it ends.
#pragma once

#include <string>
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
};

CliOutcome runCli(const CliInvocation& invocation);
inline CliOutcome runCli(std::vector<std::string> arguments)
{
    return runCli(CliInvocation{std::move(arguments), {}, {}});
}

// Whether `program ARGS` can be started and exits with 0 (e.g. a ptrace check).
bool commandSucceeds(const std::vector<std::string>& command);

} // namespace marv::test
