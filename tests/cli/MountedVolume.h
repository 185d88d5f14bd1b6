// A volume of one kind (tmpfs, exfat, vfat, ... as tests/core/case_volume.sh
// makes them) mounted for as long as the object lives, in a mount namespace
// that this test process takes for itself, so that the test and the programs
// it starts can all reach it and nothing outside the process sees it. The
// script stays in a session of its own and unmounts when this process closes
// its pipe, however the process ends.
//
//   static const MountedVolume volume("exfat");
//   if (!volume.mounted()) GTEST_SKIP() << volume.whyNot();
//   ScratchTree tree(volume.directory());
//
// A FUSE driver can end while its volume is mounted (exfat-fuse aborts on
// some renames): lost() tells, and whyLost() gives the driver's last words.
#pragma once

#include <string>
#include <sys/types.h>

namespace marv::test {

class MountedVolume {
public:
    explicit MountedVolume(const std::string& kind);
    ~MountedVolume();
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

    [[nodiscard]] bool mounted() const { return !m_directory.empty(); }
    // Where the volume is mounted; empty when it is not.
    [[nodiscard]] const std::string& directory() const { return m_directory; }
    // Why the volume could not be had here (no root, no driver, no loop device).
    [[nodiscard]] const std::string& whyNot() const { return m_whyNot; }
    // Whether a volume that was mounted is no longer reachable ("Transport
    // endpoint is not connected": its driver has ended).
    [[nodiscard]] bool lost() const;
    // The last lines the volume's driver wrote on its standard error.
    [[nodiscard]] std::string whyLost() const;

private:
    std::string m_directory;
    std::string m_whyNot;
    std::string m_driverLog; // empty for volumes the kernel serves
    pid_t m_script = -1;
    int m_keepAlive = -1; // the script's standard input: its end unmounts the volume
};

} // namespace marv::test
