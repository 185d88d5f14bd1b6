#include "browse/BatchRecord.h"

#include "core/Exception.h"
#include "core/NameRewrite.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

namespace marv {

bool isSameDirectory(const DirectoryIdentity& left, const DirectoryIdentity& right)
{
    if (left.device != right.device || left.inode != right.inode)
        return false;
    if (left.hasBirthTime && right.hasBirthTime)
        return left.birthSeconds == right.birthSeconds && left.birthNanoseconds == right.birthNanoseconds;
    return true;
}

DirectoryIdentity identityOfCurrentDirectory()
{
    struct statx info {};
    if (::statx(AT_FDCWD, ".", AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &info) != 0)
        raiseInOutErrorFromErrno(errno);
    DirectoryIdentity identity;
    identity.device = static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
    identity.inode = info.stx_ino;
    if (info.stx_mask & STATX_BTIME) {
        identity.hasBirthTime = true;
        identity.birthSeconds = info.stx_btime.tv_sec;
        identity.birthNanoseconds = info.stx_btime.tv_nsec;
    }
    return identity;
}

BatchRecord recordBatch(const std::vector<std::string>& names, const RenameRequest& request)
{
    BatchRecord record;
    record.directory = identityOfCurrentDirectory();
    record.pairs.reserve(names.size());
    for (const std::string& listedName : names)
        record.pairs.push_back(
            {listedName, newNameFor(listedName, request.search, request.replacement, request.lowerCase), kUnknownInode});

    // One pass over the directory for all names: a stat per name would cost
    // as much as the renames themselves. The views point into `record`,
    // whose pairs no longer move; a name listed twice is looked up once.
    std::unordered_map<std::string_view, std::size_t> firstPairOf;
    firstPairOf.reserve(record.pairs.size());
    for (std::size_t i = 0; i < record.pairs.size(); ++i)
        firstPairOf.try_emplace(record.pairs[i].listedName, i);

    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        raiseInOutErrorFromErrno(errno);
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        const int error = errno;
        ::close(fd);
        raiseInOutErrorFromErrno(error);
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const auto found = firstPairOf.find(std::string_view(entry->d_name));
        if (found != firstPairOf.end())
            record.pairs[found->second].inode = entry->d_ino;
    }
    ::closedir(directory);
    if (error != 0)
        raiseInOutErrorFromErrno(error);
    if (firstPairOf.size() != record.pairs.size()) {
        for (PlannedRename& pair : record.pairs)
            pair.inode = record.pairs[firstPairOf.at(pair.listedName)].inode;
    }
    return record;
}

} // namespace marv
