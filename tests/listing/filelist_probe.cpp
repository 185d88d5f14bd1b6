// Scenarios the file list's tests run in a process of their own, because
// they need a setting that a test process cannot give itself:
//   probe case MOUNTPOINT   inside a private mount namespace with a FAT or
//       exFAT volume mounted there: two spellings of one directory on a
//       case-ignoring volume are one directory, letters above ASCII
//       included where the volume holds them; the mount point is still
//       compared byte for byte.
//   probe busy-failure DIR  under strace failing the second getdents64: the
//       listing fails after the busy signal came on, which must go off.
// Exit 0 when all holds.
#include "listing/FileList.h"
#include "volumes/VolumeRules.h"
#include "core/Exception.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int failWith(const std::string& why)
{
    std::fprintf(stderr, "filelist probe: %s\n", why.c_str());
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

int caseScenario(const std::string& mount)
{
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

        // Letters above ASCII fold too, where the volume can hold such a
        // name (fusefat takes none): "Été" and "éTÉ" are one directory.
        const std::string accented = mount + "/\xc3\x89t\xc3\xa9";
        if (::mkdir(accented.c_str(), 0755) == 0) {
            list.setDirectory(accented);
            const int before = rereads;
            list.setDirectory(mount + "/\xc3\xa9T\xc3\x89");
            if (rereads != before || list.directory() != accented || processDirectory() != accented)
                return failWith("another spelling of a directory named above ASCII re-read it");
        }
    } catch (const marv::Exception& error) {
        return failWith(std::string("exception: ") + error.what());
    }
    std::puts("ok");
    return 0;
}

int busyFailureScenario(const std::string& directory)
{
    if (::chdir(directory.c_str()) != 0)
        return failWith("cannot enter " + directory);
    marv::FileList list;
    std::string signals;
    list.busyChanged = [&](bool on) { signals += on ? "on " : "off "; };
    try {
        list.reread();
        return failWith("the listing did not fail; is getdents64 failed by strace?");
    } catch (const marv::EInOutError&) {
    }
    if (signals != "on off ")
        return failWith("busy signals: " + signals);
    if (list.count() != 0)
        return failWith("entries left after a failed listing");
    std::puts("ok");
    return 0;
}

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "case")
        return caseScenario(argv[2]);
    if (mode == "busy-failure")
        return busyFailureScenario(argv[2]);
    return failWith("usage: probe case MOUNTPOINT | probe busy-failure DIR");
}
