/*
 * Builds throwaway directory trees on disk for tests and takes them down again. A constructor
 * makes a unique folder and remembers the current directory; the creating methods then turn a
 * relative name into a path under that folder, make missing parents and issue the system call.
 * Failures there go through one helper that turns errno into an exception, so errno has to survive
 * any cleanup done first. Destruction leaves the tree before deleting it, and deletion ignores
 * errors.
 */
#include "ScratchDirectory.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace marv::testsupport {

namespace {

// Reads errno at the moment of the throw, so a caller must let no other call change it after the
// failure.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string temporaryParent()
{
    // An unset and an empty TMPDIR both lead to "/tmp".
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base ? base : "/tmp";
}

// Takes over `dir` and closes it, so the caller must not use the handle afterwards.
std::vector<std::string> entriesOf(DIR* dir)
{
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// Recurses upwards until a parent exists, then creates on the way back. With only "/t" present,
// "/t/a/b" finds "/t/a" missing, makes it with 0755, then makes "/t/a/b"; `mode` goes to the last
// directory alone.
void makeDirectories(const std::string& full, unsigned mode)
{
    const std::size_t slash = full.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        struct stat info;
        const std::string parent = full.substr(0, slash);
        if (::stat(parent.c_str(), &info) != 0)
            makeDirectories(parent, 0755);
    }
    if (::mkdir(full.c_str(), 0755) != 0 && errno != EEXIST)
        fail("mkdir " + full);
    // The umask trims what mkdir grants but not what chmod sets, so unusual modes arrive exactly.
    if (mode != 0755 && ::chmod(full.c_str(), mode) != 0)
        fail("chmod " + full);
}

void makeParents(const std::string& full)
{
    const std::size_t slash = full.rfind('/');
    struct stat info;
    if (slash != std::string::npos && slash > 0 && ::stat(full.substr(0, slash).c_str(), &info) != 0)
        makeDirectories(full.substr(0, slash), 0755);
}

} // namespace

std::string processDirectory()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

void removeTree(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a symlink to a directory is unlinked itself and its target
    // stays untouched.
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    // A locked directory can be neither listed nor emptied.
    ::chmod(path.c_str(), 0700);
    // The names are collected and the handle closed before descending, so deep trees do not pile
    // up open descriptors and nothing is deleted mid-listing.
    if (DIR* dir = ::opendir(path.c_str()))
        for (const std::string& name : entriesOf(dir))
            removeTree(path + "/" + name);
    ::rmdir(path.c_str());
}

ScratchDirectory::ScratchDirectory() : ScratchDirectory(temporaryParent()) { }

UnprivilegedTemporaryFolder::UnprivilegedTemporaryFolder()
{
    // mkdtemp creates the folder with mode 0700, so another user could not enter it without this
    // change of owner. Only root can give it away; for other users it stays theirs.
    if (::geteuid() == 0 && ::chown(m_folder.path().c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        fail("chown " + m_folder.path());
}

ScratchDirectory::ScratchDirectory(const std::string& parent) : m_startDirectory(processDirectory())
{
    std::string pattern = parent + "/marv-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp " + pattern);
    char resolved[PATH_MAX];
    // If the parent path runs through a symlink, getcwd would report a different spelling;
    // resolving it lets tests compare the two directly.
    if (::realpath(pattern.c_str(), resolved) == nullptr)
        fail("realpath " + pattern);
    m_path = resolved;
}

ScratchDirectory::~ScratchDirectory()
{
    if (m_startDirectory.empty() || ::chdir(m_startDirectory.c_str()) != 0)
        (void)::chdir("/");
    removeTree(m_path);
}

void ScratchDirectory::file(const std::string& relative, unsigned mode, std::string_view content) const
{
    const std::string full = *this / relative;
    makeParents(full);
    // O_EXCL makes a second creation of the same name fail instead of overwriting. Permissions are
    // checked at open, so content can be written even with a mode such as 0444.
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        fail("create " + full);
    const bool written = content.empty() || ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    const int error = errno;
    ::close(fd);
    errno = error;
    if (!written)
        fail("write " + full);
}

void ScratchDirectory::files(const std::vector<std::string>& relatives) const
{
    for (const std::string& relative : relatives)
        file(relative);
}

void ScratchDirectory::directory(const std::string& relative, unsigned mode) const
{
    makeDirectories(*this / relative, mode);
}

void ScratchDirectory::symlink(const std::string& target, const std::string& relative) const
{
    const std::string full = *this / relative;
    makeParents(full);
    if (::symlink(target.c_str(), full.c_str()) != 0)
        fail("symlink " + full);
}

void ScratchDirectory::fifo(const std::string& relative) const
{
    const std::string full = *this / relative;
    makeParents(full);
    if (::mkfifo(full.c_str(), 0644) != 0)
        fail("mkfifo " + full);
}

void ScratchDirectory::socket(const std::string& relative) const
{
    // Bound by its bare name from inside its directory: the full path may
    // not fit in sun_path.
    const std::string full = *this / relative;
    makeParents(full);
    const std::size_t slash = full.rfind('/');
    const std::string where = full.substr(0, slash);
    const std::string name = full.substr(slash + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
    const std::string back = processDirectory();
    // bind runs only once chdir has succeeded, otherwise the socket would appear in the wrong
    // directory.
    const bool ok = ::chdir(where.c_str()) == 0
        && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(fd);
    // The current directory belongs to the whole process, so it is restored before a failure can
    // throw.
    if (!back.empty())
        (void)::chdir(back.c_str());
    errno = error;
    if (!ok)
        fail("bind " + full);
}

std::vector<std::string> ScratchDirectory::namesOnDisk(const std::string& sub) const
{
    const std::string where = sub.empty() ? m_path : *this / sub;
    DIR* dir = ::opendir(where.c_str());
    if (dir == nullptr)
        fail("opendir " + where);
    std::vector<std::string> names = entriesOf(dir);
    // readdir promises no order; sorting gives tests a stable list, with "B" before "a".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace marv::testsupport
