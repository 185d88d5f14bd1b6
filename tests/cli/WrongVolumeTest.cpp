// Undo on another volume that took the place of the batch's: a batch in the
// root of one volume, the volume unmounted, another of the same kind mounted
// (FUSE roots are inode 1 and device numbers are reused, so the journal's
// name and header fit it), and `--undo` in its root: nothing renamed, and
// where the numbers did fit, the message says the volume is another one.
#include "CliProcess.h"
#include "MountedVolume.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv::test {
namespace {

constexpr int kFiles = 20;

void makeFilesIn(const std::string& folder)
{
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = folder + "/pic-" + std::to_string(100 + i) + ".JPG";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, path.data(), path.size()), ssize_t(path.size()));
        ::close(fd);
    }
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i)
        for (const char* prefix : {"pic-", "img-"})
            if (::access((folder + "/" + prefix + std::to_string(100 + i) + ".JPG").c_str(), F_OK) == 0)
                names.push_back(prefix + std::to_string(100 + i));
    return names;
}

class UndoOnAnotherVolume : public testing::TestWithParam<const char*> { };

TEST_P(UndoOnAnotherVolume, RenamesNothingThere)
{
    testsupport::ScratchDirectory home;
    const std::string state = "XDG_STATE_HOME=" + home.path();
    dev_t firstDevice = 0;
    {
        const MountedVolume first(GetParam());
        if (!first.mounted())
            GTEST_SKIP() << first.whyNot();
        makeFilesIn(first.directory());
        CliInvocation batch{{"-C", first.directory(), "pic", "img"}, {}, {}};
        batch.environment = {state};
        const CliOutcome done = runCli(batch);
        ASSERT_EQ(done.exitStatus, 0) << done.err;
        struct stat root {};
        ASSERT_EQ(::stat(first.directory().c_str(), &root), 0);
        firstDevice = root.st_dev;
    }
    const MountedVolume second(GetParam());
    ASSERT_TRUE(second.mounted()) << second.whyNot();
    makeFilesIn(second.directory());
    struct stat root {};
    ASSERT_EQ(::stat(second.directory().c_str(), &root), 0);
    // The other volume's files, under the names the batch gave its own.
    for (int i = 0; i < kFiles; ++i) {
        const std::string number = std::to_string(100 + i);
        ASSERT_EQ(::rename((second.directory() + "/pic-" + number + ".JPG").c_str(),
                           (second.directory() + "/img-" + number + ".JPG").c_str()), 0);
    }
    const std::vector<std::string> before = namesIn(second.directory());

    CliInvocation undo{{"--undo", "-C", second.directory()}, {}, {}};
    undo.environment = {state};
    const CliOutcome outcome = runCli(undo);
    EXPECT_EQ(outcome.exitStatus, 2) << outcome.err;
    EXPECT_EQ(namesIn(second.directory()), before) << outcome.err;
    if (root.st_dev == firstDevice)
        EXPECT_NE(outcome.err.find("on another volume"), std::string::npos) << outcome.err;
    else
        EXPECT_NE(outcome.err.find("no batch of this directory is journaled"), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Kinds, UndoOnAnotherVolume, testing::Values("exfat", "vfat", "ntfs"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace marv::test
