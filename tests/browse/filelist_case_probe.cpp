// Runs inside a private mount namespace with a FAT volume mounted at argv[1]
// (see filelist_directory.cpp): checks that two spellings of one directory
// on a case-ignoring volume count as the same directory, and that the mount
// point itself is still compared byte for byte. Exit 0 when all holds.
#include "browse/FileList.h"
#include "browse/Volumes.h"
#include "core/Exception.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int failWith(const std::string& why)
{
    std::fprintf(stderr, "case probe: %s\n", why.c_str());
    return 1;
}

std::string processDirectory()
{
    char buffer[8192];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return failWith("usage: probe MOUNTPOINT");
    const std::string mount = argv[1];
    if (marv::caseRuleFor(mount) != marv::CaseRule::Insensitive)
        return failWith("the volume at " + mount + " is not taken as ignoring case");
    if (::mkdir((mount + "/Sub").c_str(), 0755) != 0 || !touch(mount + "/Sub/a.txt"))
        return failWith("cannot fill the volume");
    try {
        if (::chdir(mount.c_str()) != 0)
            return failWith("cannot enter the volume");
        marv::FileList list;
        int rereads = 0;
        list.entriesChanged = [&] { ++rereads; };
        list.setDirectory(mount + "/Sub");
        const std::string shown = list.directory();
        if (rereads != 1 || list.count() != 1)
            return failWith("the first setting did not list Sub");
        if (!touch(mount + "/Sub/b.txt"))
            return failWith("cannot add a file");
        list.setDirectory(mount + "/SUB");
        list.setDirectory(mount + "/sub");
        if (rereads != 1 || list.directory() != shown || list.count() != 1)
            return failWith("another spelling of the same directory re-read it");
        if (processDirectory() != shown)
            return failWith("the current directory moved");

        // The mount point lies on a case-sensitive volume: a spelling that
        // differs there names no directory at all.
        std::string otherMount = mount;
        const std::size_t last = otherMount.rfind('/');
        for (std::size_t i = last + 1; i < otherMount.size(); ++i)
            if (otherMount[i] >= 'a' && otherMount[i] <= 'z')
                otherMount[i] = char(otherMount[i] - 'a' + 'A');
        try {
            list.setDirectory(otherMount + "/Sub");
            return failWith("entered " + otherMount + "/Sub");
        } catch (const marv::EInOutError&) {
        }
        list.setDirectory(mount);
        if (rereads != 2 || processDirectory() != mount)
            return failWith("the mount point was not entered");
    } catch (const marv::Exception& error) {
        return failWith(std::string("exception: ") + error.what());
    }
    std::puts("ok");
    return 0;
}
