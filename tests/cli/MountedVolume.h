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

private:
    std::string m_directory;
    std::string m_whyNot;
    pid_t m_script = -1;
    int m_keepAlive = -1; // the script's standard input: its end unmounts the volume
};

} // namespace marv::test
