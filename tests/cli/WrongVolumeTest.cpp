// Undo on another volume that took the place of the batch's: a batch in the
// root of one volume, the volume unmounted, another of the same kind mounted
// (FUSE roots are inode 1 and device numbers are reused, so the journal's
// name and header would fit it), and `--undo` in its root: nothing renamed.
// Journals of volumes with a UUID are named after it, so the other volume's
// root has none; the check of the UUID inside a journal is journal_format's.
#include "CliProcess.h"
#include "MountedVolume.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    EXPECT_NE(outcome.err.find("; nothing renamed"), std::string::npos) << outcome.err;
    // The case this row is about: the numbers alone would have matched.
    if (root.st_dev != firstDevice)
        std::fprintf(stderr, "note: the second volume got another device number; the row checked less\n");
}

// Not NTFS: mkntfs takes the volume serial from the clock's seconds, so two
// volumes made within a second share it, and nothing on them tells them
// apart (the manual says so: a volume made again with the same serial).
INSTANTIATE_TEST_SUITE_P(Kinds, UndoOnAnotherVolume, testing::Values("exfat", "vfat"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace marv::test
