/*
 * Each function reads another process's /proc files afresh and keeps nothing between calls.
 * waitForChildRunning hands waitUntil a condition that compares the command name of each listed
 * child. A file that cannot be read gives a plain no, not an error.
 */
#include "SyscallWatch.h"

#include <fstream>
#include <string>
#include <thread>

namespace marv::testsupport {

bool isInSyscall(pid_t pid, long number)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long current = -1;
    // A process on the CPU gives a word here, not a number; the failed read leaves 0, itself a
    // valid call number, so the stream is tested first.
    return in >> current && current == number;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition comes before the deadline: even a zero timeout tests it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

std::string commandOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(in, command);
    return command;
}

} // namespace

pid_t waitForChildRunning(pid_t parent, const std::string& program, std::chrono::milliseconds timeout)
{
    const std::string children = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    // The kernel keeps the first 15 bytes of the program's file name.
    const std::string command = program.substr(program.rfind('/') + 1).substr(0, 15);
    pid_t found = -1;
    static_cast<void>(waitUntil(
        [&] {
            std::ifstream in(children);
            for (pid_t child; in >> child;)
                if (commandOf(child) == command) {
                    found = child;
                    return true;
                }
            return false;
        },
        timeout));
    return found;
}

bool isAlive(pid_t pid)
{
    // The state follows the command, which is in parentheses and may hold spaces.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return false;
    // The command may hold parentheses too: in "7 (a) b) S 1" only the last one leads to S, two
    // places on.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

} // namespace marv::testsupport
