#include "batch/BatchRun.h"

#include "sys/DirectoryWatch.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {
namespace {

struct OwnedDescriptor {
    int fd;
    ~OwnedDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

BatchRun::BatchRun(std::string directory) : m_directory(std::move(directory)) { }

RunOutcome BatchRun::run(const NameList& names, const RenameRequest& request, RenameObserver* observer)
{
    m_renamed = 0;
    m_stop = BatchStop::None;
    m_reentryErrno = 0;
    if (names.empty())
        return {};

    // The names were listed in the directory the process is in, wherever its
    // path leads by now. An empty path looks at it without a look-up, which
    // would need its search right.
    struct stat info {};
    if (::fstatat(AT_FDCWD, "", &info, AT_EMPTY_PATH) != 0)
        stopWith(BatchStop::ReentryFailed, errno);
    const Identity startedIn{info.st_dev, info.st_ino};

    // From here on the watch sees what happens to the path; what happened
    // before (since the listing), the look-up right after it does.
    DirectoryWatch watch;
    watch.start(m_directory);
    (void)watch.changedSinceLastLook();
    reenter(startedIn);

    const auto afterRename = [&] {
        ++m_renamed;
        if (watch.changedSinceLastLook())
            reenter(startedIn);
    };
    try {
        return renameRun(names, request, afterRename, observer);
    } catch (const EInOutError&) {
        if (m_stop == BatchStop::None)
            m_stop = BatchStop::RenameFailed;
        throw;
    }
}

void BatchRun::reenter(const Identity& startedIn)
{
    // Looked up without being entered, so that the process never stands in a
    // directory that took the listed one's place. The look-up needs the same
    // rights on the levels above as entering by the path would.
    const OwnedDescriptor found{::open(m_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (found.fd < 0) {
        const int error = errno;
        stopWith(error == ENOENT || error == ENOTDIR ? BatchStop::DirectoryGone : BatchStop::ReentryFailed, error);
    }
    struct stat info {};
    if (::fstat(found.fd, &info) != 0)
        stopWith(BatchStop::ReentryFailed, errno);
    if (info.st_dev != startedIn.device || info.st_ino != startedIn.inode)
        stopWith(BatchStop::DirectoryReplaced, 0);
    // The process is in this directory already; entering it again asks
    // whether it may still be entered (its search right), as the re-read
    // that follows each rename must.
    if (::fchdir(found.fd) != 0)
        stopWith(BatchStop::ReentryFailed, errno);
}

void BatchRun::stopWith(BatchStop stop, int errnoValue)
{
    m_stop = stop;
    m_reentryErrno = errnoValue;
    // The directory that was listed is no longer at its path: its files are
    // not to be found there.
    if (stop == BatchStop::DirectoryReplaced)
        throw EInOutError(ErrorCode::FileNotFound);
    raiseInOutErrorFromErrno(errnoValue);
}

} // namespace marv
