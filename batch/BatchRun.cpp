#include "batch/BatchRun.h"

#include "sys/DirectoryWatch.h"
#include "core/Exception.h"
#include "core/FileDescriptor.h"
#include "core/IoErrorTexts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {
BatchRun::BatchRun(std::string directory, StepRecorder* steps) : m_directory(std::move(directory)), m_steps(steps) { }

RunOutcome BatchRun::run(const NameList& names, const RenameRequest& request, RenameObserver* observer)
{
    m_renamed = 0;
    if (names.empty())
        return {};

    // The names were listed in the directory the process is in, wherever its
    // path leads by now. An empty path looks at it without a look-up, which
    // would need its search right.
    struct stat info {};
    if (::fstatat(AT_FDCWD, "", &info, AT_EMPTY_PATH) != 0)
        stopWith(InOutCause::ReentryFailed, errno);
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
        return renameRun(names, request, afterRename, observer, m_steps);
    } catch (const EInOutError& error) {
        if (error.cause() != InOutCause::Other)
            throw;
        // Raised by the observer: it ends the batch as a failed rename does.
        InOutReason reason = error.reason();
        reason.cause = InOutCause::RenameFailed;
        throw EInOutError(error.code(), std::move(reason));
    }
}

void BatchRun::reenter(const Identity& startedIn)
{
    // Looked up without being entered, so that the process never stands in a
    // directory that took the listed one's place. The look-up needs the same
    // rights on the levels above as entering by the path would.
    const Result<FileDescriptor> found = openFile(AT_FDCWD, m_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!found) {
        const int error = found.error();
        stopWith(error == ENOENT || error == ENOTDIR ? InOutCause::DirectoryGone : InOutCause::ReentryFailed, error);
    }
    struct stat info {};
    if (::fstat(found->get(), &info) != 0)
        stopWith(InOutCause::ReentryFailed, errno);
    if (info.st_dev != startedIn.device || info.st_ino != startedIn.inode)
        stopWith(InOutCause::DirectoryReplaced, 0);
    // The process is in this directory already; entering it again asks
    // whether it may still be entered (its search right), as the re-read
    // that follows each rename must.
    if (::fchdir(found->get()) != 0)
        stopWith(InOutCause::ReentryFailed, errno);
}

void BatchRun::stopWith(InOutCause cause, int errnoValue) const
{
    // The directory that was listed is no longer at its path: its files are
    // not to be found there.
    const std::int32_t code = cause == InOutCause::DirectoryReplaced ? ErrorCode::FileNotFound
                                                                     : messageCodeFromErrno(errnoValue);
    throw EInOutError(code, {cause, errnoValue, m_directory, {}, {}});
}

} // namespace marv
