#include "CliProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace marv::test {
namespace {

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    ~Pipe()
    {
        if (readEnd >= 0)
            ::close(readEnd);
        if (writeEnd >= 0)
            ::close(writeEnd);
    }
};

int spawnAndWait(const std::vector<std::string>& command, const std::string& workingDirectory, std::string* out,
                 std::string* err, const std::function<void(pid_t)>& whileRunning = {})
{
    Pipe outPipe, errPipe;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe.writeEnd, 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe.writeEnd, 2);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // A group of its own lets the companion signal the program under its
    // wrapper without reaching anything of the test's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (whileRunning) {
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }

    pid_t pid = -1;
    const int spawnError = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0)
        return -1;
    std::thread companion;
    if (whileRunning)
        companion = std::thread(whileRunning, pid);
    ::close(outPipe.writeEnd);
    outPipe.writeEnd = -1;
    ::close(errPipe.writeEnd);
    errPipe.writeEnd = -1;

    pollfd fds[2] = {{outPipe.readEnd, POLLIN, 0}, {errPipe.readEnd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                if (sinks[i])
                    sinks[i]->append(buffer, std::size_t(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }

    if (companion.joinable())
        companion.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

CliOutcome runCli(const CliInvocation& invocation)
{
    std::vector<std::string> command = invocation.wrapper;
    command.push_back(MARV_CLI_PATH);
    command.insert(command.end(), invocation.arguments.begin(), invocation.arguments.end());
    CliOutcome outcome;
    outcome.exitStatus =
        spawnAndWait(command, invocation.workingDirectory, &outcome.out, &outcome.err, invocation.whileRunning);
    return outcome;
}

bool commandSucceeds(const std::vector<std::string>& command)
{
    return spawnAndWait(command, {}, nullptr, nullptr) == 0;
}

} // namespace marv::test
