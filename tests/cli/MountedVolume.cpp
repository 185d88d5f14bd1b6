/*
 * Mounts a volume by running a helper script as a child process, and keeps it mounted by holding
 * the write end of that child's standard input. The constructor enters the private mount namespace
 * first, then spawns the script and reads two lines back from it: the mount directory and the path
 * of the driver's log. A non-empty directory marks success; a failure leaves it empty and puts the
 * reason in m_whyNot. The destructor closes the pipe and then waits for the script.
 */
#include "MountedVolume.h"

#include "CliProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace marv::test {
namespace {

// One private mount namespace for the whole process, taken before the first mount.
std::string enterOwnMountNamespace()
{
    // The static initializer runs once per process, so a later volume reuses the namespace, or
    // gets the same failure text without a new attempt. Empty means success.
    static const std::string failure = [] {
        if (::geteuid() != 0)
            return std::string("needs root to mount a volume (unshare, losetup, FUSE)");
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("cannot take a mount namespace: ") + std::strerror(errno);
        // Mounts made from here on must not reach the namespace the process came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        return std::string();
    }();
    return failure;
}

// The child writes through a duplicate of this descriptor and so moves the shared offset; without
// the rewind the read would start at the end of its text.
std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    ::lseek(fd, 0, SEEK_SET);
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(got));
    return text;
}

} // namespace

MountedVolume::MountedVolume(const std::string& kind)
{
    m_whyNot = enterOwnMountNamespace();
    if (!m_whyNot.empty())
        return;

    int input[2], output[2];
    // Close-on-exec matters most for the write end of input: a copy inherited by another program
    // would hold the pipe open, and closing m_keepAlive would no longer give end of file.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        m_whyNot = std::string("pipe2: ") + std::strerror(errno);
        return;
    }
    // What the script says on standard error, kept for the reason of a skip.
    const char* tmp = std::getenv("TMPDIR");
    std::string errorsPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/marv-volume-errors-XXXXXX";
    const int errors = ::mkostemp(errorsPath.data(), O_CLOEXEC);
    if (errors >= 0)
        ::unlink(errorsPath.c_str());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (errors >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors, 2);
    posix_spawnattr_t attributes;
    // Out of the test's process group: a runner that kills the group on a
    // timeout leaves the script to unmount once the pipe closes.
    initCleanSignalSpawn(attributes, POSIX_SPAWN_SETSID);
    const std::string script = MARV_CASE_VOLUME_SCRIPT;
    // The command handed to the script prints the two lines, then becomes a cat that lasts until
    // its standard input ends.
    const char* argv[] = {"bash", script.c_str(), kind.c_str(), "sh", "-c",
                          "printf '%s\\n%s\\n' \"$MARV_VOLUME_DIR\" \"$MARV_VOLUME_LOG\"; exec cat >/dev/null",
                          nullptr};
    const int spawnError = posix_spawnp(&m_script, "bash", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    m_keepAlive = input[1];
    if (spawnError != 0) {
        // The pid is unspecified after a failed spawn; -1 keeps the destructor from waiting for
        // it.
        m_script = -1;
        m_whyNot = std::string("cannot start case_volume.sh: ") + std::strerror(spawnError);
        ::close(output[0]);
        if (errors >= 0)
            ::close(errors);
        return;
    }

    // True only if the line ended in a newline; end of file in the middle of a line counts as
    // failure.
    const auto readLine = [&](std::string& line) {
        char c = 0;
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            line += c;
        return c == '\n';
    };
    std::string line;
    // The directory must not be empty, but the log path may be: whyLost() takes that as a volume
    // without a driver process.
    const bool told = readLine(line) && !line.empty() && readLine(m_driverLog);
    ::close(output[0]);
    if (told) {
        m_directory = line;
    } else {
        // The pipe is closed before the wait, since a child still reading its input would
        // otherwise never end. An exit by signal is reported as -1.
        int status = 0;
        ::close(m_keepAlive);
        m_keepAlive = -1;
        ::waitpid(m_script, &status, 0);
        m_script = -1;
        m_whyNot = "cannot mount a " + kind + " volume here (case_volume.sh ended with "
                   + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                   + "): " + (errors >= 0 ? readAll(errors) : std::string());
    }
    if (errors >= 0)
        ::close(errors);
}

bool MountedVolume::lost() const
{
    // Asked of the driver each time: a stat may be answered from the kernel's cache.
    struct statfs info {};
    return mounted() && ::statfs(m_directory.c_str(), &info) != 0 && errno == ENOTCONN;
}

std::string MountedVolume::whyLost() const
{
    if (m_driverLog.empty())
        return "(the kernel serves this volume)";
    std::ifstream in(m_driverLog);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        if (last.size() > 8)
            last.pop_front();
    }
    std::string text;
    for (const std::string& line : last)
        text += "  " + line + "\n";
    return text;
}

MountedVolume::~MountedVolume()
{
    if (m_keepAlive >= 0)
        ::close(m_keepAlive);
    if (m_script > 0) {
        int status = 0;
        while (::waitpid(m_script, &status, 0) < 0 && errno == EINTR) { }
    }
}

} // namespace marv::test
