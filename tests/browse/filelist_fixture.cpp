/*
 * Gives tests a scratch directory to fill with files, links, pipes and sockets, and a way to run a
 * check without root's rights. Setup helpers throw with the errno text instead of carrying on
 * after a failed step. The current directory is remembered at construction and restored before the
 * tree is deleted, so a test may change it meanwhile. The unprivileged runner reports through a
 * string in which empty means success.
 */
#include "filelist_fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marv::test {

namespace {

// Reads errno, so call it before another library call can overwrite the value.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// lstat does not follow a symlink, so the link itself is unlinked and its target left alone.
// Errors are ignored, and what cannot be removed stays behind.
void removeTree(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    ::chmod(path.c_str(), 0700);
    if (DIR* dir = ::opendir(path.c_str())) {
        // Names are gathered and the handle closed before recursing, so nothing is deleted during
        // the scan and deep trees do not pile up open descriptors.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : names)
            removeTree(path + "/" + name);
    }
    ::rmdir(path.c_str());
}

} // namespace

std::string processDirectory()
{
    char buffer[8192];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

ScratchDirectory::ScratchDirectory() : m_startDirectory(processDirectory())
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/marv-filelist-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp");
    char resolved[PATH_MAX];
    if (::realpath(pattern.c_str(), resolved) == nullptr)
        fail("realpath");
    m_path = resolved;
}

ScratchDirectory::~ScratchDirectory()
{
    // The process should not be left standing in a deleted directory, so "/" serves when the
    // starting one is unknown or gone.
    if (m_startDirectory.empty() || ::chdir(m_startDirectory.c_str()) != 0)
        (void)::chdir("/");
    removeTree(m_path);
}

void ScratchDirectory::file(const std::string& name, unsigned mode) const
{
    const int fd = ::open((*this / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        fail("create " + name);
    ::close(fd);
}

void ScratchDirectory::files(const std::vector<std::string>& names) const
{
    for (const std::string& name : names)
        file(name);
}

void ScratchDirectory::directory(const std::string& name) const
{
    if (::mkdir((*this / name).c_str(), 0755) != 0)
        fail("mkdir " + name);
}

void ScratchDirectory::symlink(const std::string& target, const std::string& name) const
{
    if (::symlink(target.c_str(), (*this / name).c_str()) != 0)
        fail("symlink " + name);
}

void ScratchDirectory::fifo(const std::string& name) const
{
    if (::mkfifo((*this / name).c_str(), 0644) != 0)
        fail("mkfifo " + name);
}

void ScratchDirectory::socket(const std::string& name) const
{
    // Bound by its bare name from inside the directory: the full path may
    // not fit in sun_path.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
    const std::string back = processDirectory();
    const bool ok = ::chdir(m_path.c_str()) == 0
        && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // close and the chdir back may overwrite errno, so the value from the failed step is kept for
    // fail. The socket's file remains on disk after its descriptor is closed.
    const int error = errno;
    ::close(fd);
    if (!back.empty())
        (void)::chdir(back.c_str());
    errno = error;
    if (!ok)
        fail("bind " + name);
}

std::vector<std::string> ScratchDirectory::namesOnDisk(const std::string& sub) const
{
    std::vector<std::string> names;
    const std::string where = sub.empty() ? m_path : *this / sub;
    DIR* dir = ::opendir(where.c_str());
    if (dir == nullptr)
        fail("opendir " + where);
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return sortedBytes(std::move(names));
}

// Orders by byte value, not by locale: "B.txt" (0x42) comes before "a.txt" (0x61).
std::vector<std::string> sortedBytes(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// As root the body runs in a forked child, so only its returned string reaches the caller and
// changes to captured variables are lost. Otherwise it runs in this process.
std::string runUnprivileged(const std::function<std::string()>& body)
{
    const auto guarded = [&body]() -> std::string {
        try {
            return body();
        } catch (const std::exception& error) {
            return std::string("exception: ") + error.what();
        }
    };
    if (::geteuid() != 0)
        return guarded();

    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    // The child leaves through _exit, so it does not run the destructors of objects copied by the
    // fork, such as a ScratchDirectory that would delete the parent's tree.
    if (child == 0) {
        ::close(channel[0]);
        std::string outcome;
        // The groups go first, since they can no longer be changed once the user ID is given up.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            outcome = "could not drop root";
        else
            outcome = guarded();
        // Success travels as "ok" so that it differs from a child that wrote nothing.
        if (outcome.empty())
            outcome = "ok";
        (void)!::write(channel[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    // Reading ends only once every write end is closed, the parent's included. Draining the pipe
    // before waitpid keeps a child with a long message from blocking on a full pipe while the
    // parent waits for it.
    std::string outcome;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        outcome.append(buffer, std::size_t(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return "child ended abnormally";
    return outcome == "ok" ? std::string() : (outcome.empty() ? std::string("child said nothing") : outcome);
}

} // namespace marv::test
