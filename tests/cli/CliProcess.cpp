/*
 * Starts a program with its standard output and error on pipes, collects both until they close,
 * and reports how the program ended. runCli puts together the command line and the environment
 * overrides, then hands them to spawnAndWait; commandSucceeds uses the same path and throws the
 * output away. The order inside spawnAndWait matters: the parent closes its write ends after the
 * spawn and before it reads, since a pipe reports end of file once no writer is left. The
 * companion thread is joined before the child is reaped, so the process id it was given stays
 * taken while it runs.
 */
#include "CliProcess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <csignal>
#include <algorithm>
#include <optional>
#include <poll.h>
#include <string_view>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace marv::test {
namespace {

// Owns both ends of a pipe. An end closed by hand must be set to -1, or the destructor would close
// that number again, by then perhaps another descriptor.
struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
    Pipe()
    {
        int fds[2];
        // Close-on-exec keeps both ends out of the child; what it gets are the copies on 1 and 2,
        // where dup2 leaves the flag cleared.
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

// The defaults also stand for a program that could not be started: status -1 and no signal.
struct Ending {
    int exitStatus = -1;
    int killedBy = 0;
};

// The test's environment with `overrides` ("NAME=value") put over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides)
{
    std::vector<std::string> result(overrides);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name(*entry, std::strcspn(*entry, "="));
        bool overridden = false;
        // The '=' must follow the name directly: "LC_ALL=C" replaces the inherited LC_ALL (index 6
        // is '='), but not a variable called LC (index 2 is '_').
        for (const std::string& override : overrides)
            overridden = overridden || (override.size() > name.size() && override.compare(0, name.size(), name) == 0
                                        && override[name.size()] == '=');
        if (!overridden)
            result.emplace_back(*entry);
    }
    return result;
}

// A folder for one run's journal, open to every user (as /tmp is) so that a
// run under another user may keep its journal too; removed with what it holds.
class StateFolder {
public:
    StateFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/marv-cli-state-XXXXXX";
        // mkdtemp writes the final name over the X's inside m_path and makes the folder with mode
        // 0700, hence the chmod to open it.
        if (::mkdtemp(m_path.data()) == nullptr || ::chmod(m_path.c_str(), 01777) != 0)
            throw std::runtime_error("cannot make a folder for the journal");
    }
    // FTW_DEPTH removes the contents before the folder that holds them; FTW_PHYS removes a
    // symbolic link itself and does not follow it.
    ~StateFolder()
    {
        ::nftw(m_path.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

Ending spawnAndWait(const std::vector<std::string>& command, const std::string& workingDirectory, std::string* out,
                    std::string* err, const CliStreams& streams = {},
                    const std::function<void(pid_t)>& whileRunning = {},
                    const std::vector<std::string>& environment = {})
{
    Pipe outPipe, errPipe;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // With a descriptor handed over, the child holds no copy of the pipe's write end, so the pipe
    // ends at once and `out` stays empty.
    posix_spawn_file_actions_adddup2(&actions, streams.standardOutput >= 0 ? streams.standardOutput : outPipe.writeEnd,
                                     1);
    posix_spawn_file_actions_adddup2(&actions, streams.standardError >= 0 ? streams.standardError : errPipe.writeEnd,
                                     2);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    posix_spawnattr_t attributes;
    // A group of its own lets the companion signal the program under its
    // wrapper without reaching anything of the test's.
    initCleanSignalSpawn(attributes, whileRunning ? POSIX_SPAWN_SETPGROUP : 0);
    if (whileRunning)
        posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // envp points into these strings, so they need a name and must outlive the spawn call, as
    // `command` does for argv.
    const std::vector<std::string> environmentWords = environmentWith(environment);
    std::vector<char*> envp;
    for (const std::string& word : environmentWords)
        envp.push_back(const_cast<char*>(word.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawnError = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns its error and does not set errno for it. The Pipe destructors close the
    // descriptors on this way out.
    if (spawnError != 0)
        return {};
    std::thread companion;
    if (whileRunning)
        companion = std::thread(whileRunning, pid);
    ::close(outPipe.writeEnd);
    outPipe.writeEnd = -1;
    ::close(errPipe.writeEnd);
    errPipe.writeEnd = -1;

    // Both pipes are drained together; reading one to its end first could leave the child blocked
    // on the other once that is full. poll skips an entry whose descriptor is -1.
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
            // A hang-up without data also sets revents; the read then returns 0 and the pipe is
            // counted as closed.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                if (sinks[i])
                    sinks[i]->append(buffer, std::size_t(got));
                // Closing the reading end makes the child's next write to it fail. Standard error
                // is still read, so what the child says about that is kept.
                if (i == 0 && streams.keepReadingOutput && !streams.keepReadingOutput(sinks[0] ? *sinks[0] : "")) {
                    ::close(outPipe.readEnd);
                    outPipe.readEnd = -1;
                    fds[0].fd = -1;
                    --open;
                }
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }

    // Until waitpid the ended child remains as a zombie, which a companion can look up in /proc.
    if (companion.joinable())
        companion.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    Ending ending;
    if (WIFEXITED(status))
        ending.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        ending.killedBy = WTERMSIG(status);
    return ending;
}

} // namespace

CliOutcome runCli(const CliInvocation& invocation)
{
    return runCli(invocation, CliStreams{});
}

CliOutcome runCli(const CliInvocation& invocation, const CliStreams& streams)
{
    std::vector<std::string> command = invocation.wrapper;
    command.push_back(invocation.program.empty() ? std::string(MARV_CLI_PATH) : invocation.program);
    command.insert(command.end(), invocation.arguments.begin(), invocation.arguments.end());
    std::vector<std::string> environment = invocation.environment;
    // Declared at this level so that the folder outlives the run: it is removed when runCli
    // returns, after the program has been waited for.
    std::optional<StateFolder> stateFolder;
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& word) { return word.rfind("XDG_STATE_HOME=", 0) == 0; })) {
        stateFolder.emplace();
        environment.push_back("XDG_STATE_HOME=" + stateFolder->path());
    }
    // The program's texts follow the locale of messages: the tests that pin
    // them see the C locale's, whatever the developer's session speaks.
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& word) { return word.rfind("LC_ALL=", 0) == 0; }))
        environment.push_back("LC_ALL=C");
    CliOutcome outcome;
    const Ending ending = spawnAndWait(command, invocation.workingDirectory, &outcome.out, &outcome.err, streams,
                                       invocation.whileRunning, environment);
    outcome.exitStatus = ending.exitStatus;
    outcome.killedBy = ending.killedBy;
    return outcome;
}

bool commandSucceeds(const std::vector<std::string>& command)
{
    return spawnAndWait(command, {}, nullptr, nullptr).exitStatus == 0;
}

std::vector<std::string> underStrace(const std::vector<std::string>& arguments, const std::string& traceFile)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Without -o strace would write its trace to standard error, which tests compare whole. The
    // leak setting comes last, since a later ASAN_OPTIONS entry overrides an earlier one.
    std::vector<std::string> command{"strace", "-qq", "-o", traceFile, "-E",
                                     std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

bool straceWorks()
{
    return commandSucceeds({"strace", "-qq", "-o", "/dev/null", "true"});
}

// An ignored signal stays ignored across exec, and the mask is inherited too, so both are reset.
// The two settings take effect through their flags. Further attributes, such as the process group,
// must be set after this call, which initializes the object; the caller destroys it.
void initCleanSignalSpawn(posix_spawnattr_t& attributes, short flags)
{
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
}

} // namespace marv::test
