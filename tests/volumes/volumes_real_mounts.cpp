// Volumes, case rules and moves on real mounts that volumes_in_namespace.sh
// makes in a private mount namespace before it runs this program.
#include "listing/DirectoryList.h"
#include "listing/DriveSelector.h"
#include "listing/FileList.h"
#include "volumes/DirectoryModel.h"
#include "volumes/VolumeRules.h"
#include "core/Exception.h"
#include "core/RenameOperation.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace marv {
namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

class RealMounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!env("MARV_MOUNTS_SKIP").empty())
            GTEST_SKIP() << "no real mounts: " << env("MARV_MOUNTS_SKIP");
        top = env("MARV_MOUNTS");
        if (top.empty())
            GTEST_SKIP() << "run through volumes_in_namespace.sh, which makes the mounts";
        char buffer[4096];
        ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
        startDirectory = buffer;
        volumes = readVolumes();
    }
    void TearDown() override
    {
        if (!startDirectory.empty()) {
            ASSERT_EQ(::chdir(startDirectory.c_str()), 0);
        }
    }

    const Volume* volumeAt(const std::string& mountPoint) const
    {
        for (const Volume& volume : volumes) {
            if (volume.mountPoint == mountPoint)
                return &volume;
        }
        return nullptr;
    }

    static std::string cwd()
    {
        char buffer[4096];
        return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
    }

    std::string top;
    std::string startDirectory;
    std::vector<Volume> volumes;
};

TEST_F(RealMounts, LabelledExt4ImageIsAFixedDriveWithItsLabelLowerCased)
{
    if (env("MARV_EXT4_LOOP").empty())
        GTEST_SKIP() << "the ext4 image could not be mounted";
    const Volume* disk = volumeAt(top + "/disk");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->kind, VolumeKind::Fixed);
    EXPECT_EQ(disk->fsType, "ext4");
    EXPECT_EQ(disk->source, env("MARV_EXT4_LOOP"));
    EXPECT_TRUE(disk->readOnly);
    if (!env("MARV_UDEV_RECORD").empty()) {
        // udev's record wins over the image, its escapes decoded.
        EXPECT_EQ(disk->label, "Udev says/Marv");
        EXPECT_EQ(disk->rowText, top + "/disk [udev says/marv]");
    } else {
        EXPECT_EQ(disk->label, "Marv Disk");
        EXPECT_EQ(disk->rowText, top + "/disk [marv disk]");
    }
    // The read-only bind of a directory on it repeats it and stays out.
    EXPECT_EQ(volumeAt(top + "/robind"), nullptr);
    EXPECT_EQ(caseRuleFor(top + "/disk/sub"), CaseRule::Sensitive);
    EXPECT_EQ(caseRuleFor(top + "/robind"), CaseRule::Sensitive);
}

TEST_F(RealMounts, TmpfsWithASpaceInItsMountPointIsARamDrive)
{
    const Volume* ram = volumeAt(top + "/ram disk");
    ASSERT_NE(ram, nullptr);
    EXPECT_EQ(ram->kind, VolumeKind::Ram);
    EXPECT_EQ(ram->rowText, top + "/ram disk []");
    EXPECT_FALSE(ram->readOnly);
    EXPECT_EQ(caseRuleFor(top + "/ram disk"), CaseRule::Sensitive);
}

TEST_F(RealMounts, ExfatThroughFuseblkIgnoresCase)
{
    if (env("MARV_EXFAT_LOOP").empty())
        GTEST_SKIP() << "exfat-fuse could not mount an image here";
    const Volume* exfat = volumeAt(top + "/exfat");
    ASSERT_NE(exfat, nullptr);
    EXPECT_EQ(exfat->fsType, "fuseblk");
    EXPECT_EQ(exfat->kind, VolumeKind::Fixed);
    // No udev record: the label and the kind are read from the device.
    EXPECT_EQ(exfat->rowText, top + "/exfat [exvol]");
    EXPECT_EQ(systemVolumeProbe().blockFsType(exfat->deviceId, exfat->source), "exfat");
    EXPECT_EQ(caseRuleFor(top + "/exfat"), CaseRule::Insensitive);
    EXPECT_EQ(caseRuleFor(top + "/exfat/any/thing"), CaseRule::Insensitive);
}

// Its blocks come through the FAT mount's daemon, which could hang for good:
// the probe leaves the device alone, though the image holds a labelled FAT.
TEST_F(RealMounts, ALoopDeviceOverAFileOnFuseIsNotRead)
{
    const std::string loop = env("MARV_FUSE_BACKED_LOOP");
    if (loop.empty())
        GTEST_SKIP() << "no loop device over a FUSE file could be made here";
    struct stat node {};
    ASSERT_EQ(::stat(loop.c_str(), &node), 0);
    const std::string deviceId = std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev));
    const VolumeProbe probe = systemVolumeProbe();
    EXPECT_EQ(probe.blockFsType(deviceId, loop), "");
    EXPECT_EQ(probe.labelOf(loop), "");
}

TEST_F(RealMounts, FatUnderMediaIsRemovableAndIgnoresCase)
{
    const std::string fat = env("MARV_FAT_MOUNT");
    if (fat.empty())
        GTEST_SKIP() << "fusefat could not mount an image here";
    const Volume* stick = volumeAt(fat);
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->kind, VolumeKind::Removable);
    EXPECT_EQ(stick->rowText, fat);
    EXPECT_EQ(caseRuleFor(fat), CaseRule::Insensitive);
}

TEST_F(RealMounts, MovingToTheSameDirectoryInOtherCaseOnAFatVolumeDoesNothing)
{
    const std::string fat = env("MARV_FAT_MOUNT");
    if (fat.empty())
        GTEST_SKIP() << "fusefat could not mount an image here";
    ASSERT_EQ(::mkdir((fat + "/Photos").c_str(), 0755), 0);
    ASSERT_EQ(::chdir((fat + "/Photos").c_str()), 0);
    DirectoryList list;
    int changes = 0;
    list.changed = [&] { ++changes; };
    list.moveTo(fat + "/PHOTOS");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list.directory(), fat + "/Photos");
    EXPECT_EQ(cwd(), fat + "/Photos");
    // The mount point lies on the volume above, which keeps case: "/MEDIA"
    // is another directory, and here none at all.
    EXPECT_THROW(list.moveTo("/MEDIA" + fat.substr(6) + "/Photos"), EInOutError);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(cwd(), fat + "/Photos");
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_EQ(::rmdir((fat + "/Photos").c_str()), 0);
}

// Letters the C library joins with another but exFAT's up-case table does
// not: on exFAT each spelling is an entry of its own, and the directory
// list, the file list and the model must all take them so.
struct OwnEntryPair {
    const char* title;
    std::string first;
    std::string second;
};

const OwnEntryPair kExfatOwnEntries[] = {
    {"long s and s", "\xc5\xbfx", "sx"},
    {"Kelvin sign and k", "\xe2\x84\xaax", "kx"},
    {"Kelvin sign and K", "\xe2\x84\xaay", "Ky"},
};

bool touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

TEST_F(RealMounts, OnExfatLettersOutsideTheUpcaseTableAreEntriesOfTheirOwnInBothListsAndTheModel)
{
    if (env("MARV_EXFAT_LOOP").empty())
        GTEST_SKIP() << "exfat-fuse could not mount an image here";
    const std::string volume = top + "/exfat";
    for (const OwnEntryPair& pair : kExfatOwnEntries) {
        SCOPED_TRACE(pair.title);
        const std::string first = volume + "/" + pair.first;
        const std::string second = volume + "/" + pair.second;
        ASSERT_EQ(::mkdir(first.c_str(), 0755), 0) << std::strerror(errno);
        ASSERT_EQ(::mkdir(second.c_str(), 0755), 0) << "the volume takes both for one: " << std::strerror(errno);
        ASSERT_TRUE(touch(first + "/in-first.txt"));
        ASSERT_TRUE(touch(second + "/in-second.txt"));

        // The directory list moves between them.
        ASSERT_EQ(::chdir(first.c_str()), 0);
        DirectoryList directories;
        int changes = 0;
        directories.changed = [&] { ++changes; };
        directories.moveTo(second);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(directories.directory(), second);
        EXPECT_EQ(cwd(), second);

        // The file list follows it, and what it lists can be renamed there.
        ASSERT_EQ(::chdir(first.c_str()), 0);
        FileList files;
        files.reread();
        ASSERT_EQ(files.count(), 1);
        EXPECT_EQ(files.entry(0), "in-first.txt");
        files.setDirectory(second);
        EXPECT_EQ(files.directory(), second);
        EXPECT_EQ(cwd(), second);
        ASSERT_EQ(files.count(), 1);
        EXPECT_EQ(files.entry(0), "in-second.txt");
        EXPECT_TRUE(renameEntry(std::string(files.entry(0)), "renamed.txt").ok());

        // The model takes them for two files, as the volume does.
        const std::string folder = volume + "/model";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_TRUE(touch(folder + "/" + pair.first));
        ASSERT_TRUE(touch(folder + "/" + pair.second));
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        DirectoryModel model;
        ASSERT_TRUE(model.readCurrentDirectory(folder));
        EXPECT_EQ(model.rename(pair.first, pair.second).result.errnoValue, EEXIST);
        EXPECT_EQ(renameEntry(pair.first, pair.second).errnoValue, EEXIST);
        EXPECT_TRUE(model.rename(pair.second, "moved").result.ok());
        EXPECT_TRUE(model.rename(pair.first, pair.second).result.ok()) << "the model still holds the other spelling";
        ASSERT_TRUE(renameEntry(pair.second, "moved").ok());
        EXPECT_TRUE(renameEntry(pair.first, pair.second).ok());
        ASSERT_EQ(::chdir("/"), 0);
        ASSERT_EQ(std::system(("rm -rf '" + first + "' '" + second + "' '" + folder + "'").c_str()), 0);
    }
}

TEST_F(RealMounts, OnExt4NamesDifferingInCaseAreDifferentDirectories)
{
    if (env("MARV_EXT4_LOOP").empty())
        GTEST_SKIP() << "the ext4 image could not be mounted";
    ASSERT_EQ(::chdir((top + "/disk/sub").c_str()), 0);
    DirectoryList list;
    int changes = 0;
    list.changed = [&] { ++changes; };
    list.moveTo(top + "/disk/Sub");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.directory(), top + "/disk/Sub");
    EXPECT_EQ(cwd(), top + "/disk/Sub");
}

TEST_F(RealMounts, PickingAnotherDriveGoesToItsMountPointThenBackWhereTheUserWas)
{
    if (env("MARV_EXT4_LOOP").empty())
        GTEST_SKIP() << "the ext4 image could not be mounted";
    ASSERT_EQ(::chdir((top + "/disk/sub").c_str()), 0);
    DriveSelector selector;
    DirectoryList list;
    ASSERT_GE(selector.drive(), 0);
    EXPECT_EQ(selector.volumes()[std::size_t(selector.drive())].mountPoint, top + "/disk");
    const int ram = selector.volumeIndexOf(top + "/ram disk");
    ASSERT_GE(ram, 0);
    const int disk = selector.drive();

    selector.setDrive(ram);
    setDirectoryListDrive(list, selector);
    EXPECT_EQ(list.directory(), top + "/ram disk");
    EXPECT_EQ(cwd(), top + "/ram disk");

    selector.setDrive(disk);
    setDirectoryListDrive(list, selector);
    EXPECT_EQ(list.directory(), top + "/disk/sub");
    EXPECT_EQ(cwd(), top + "/disk/sub");
}

TEST_F(RealMounts, AMountWhoseDaemonHangsDoesNotHangTheVolumeList)
{
    const std::string frozen = env("MARV_FROZEN_MOUNT");
    if (frozen.empty())
        GTEST_SKIP() << "no FUSE mount could be made to hang here";
    // Touching the mount would block for good; the alarm ends the program then.
    ::alarm(30);
    const std::vector<Volume> again = readVolumes();
    const DriveSelector selector;
    const CaseRule rule = caseRuleFor(frozen + "/any");
    ::alarm(0);
    const int index = volumeIndexOf(again, frozen + "/any");
    ASSERT_GE(index, 0);
    EXPECT_EQ(again[std::size_t(index)].mountPoint, frozen);
    EXPECT_EQ(again[std::size_t(index)].rowText, frozen + " []");
    EXPECT_EQ(selector.volumeIndexOf(frozen), index);
    EXPECT_EQ(rule, CaseRule::Insensitive);
}

// The mount points the script made, which building the list must not touch.
std::vector<std::string> madeMountPoints(const std::string& top)
{
    std::vector<std::string> points = { top + "/disk", top + "/robind", top + "/ram disk", top + "/exfat",
                                        top + "/frozen" };
    if (!env("MARV_FAT_MOUNT").empty())
        points.push_back(env("MARV_FAT_MOUNT"));
    return points;
}

// What the next test traces, alone in a process of its own: the volume list,
// the drive selector and the case rule of every mount the script made.
TEST_F(RealMounts, ListingForTheTrace)
{
    if (env("MARV_TRACED_LISTING").empty())
        GTEST_SKIP() << "run under strace by BuildingTheListTouchesNoMount";
    const DriveSelector selector;
    EXPECT_FALSE(selector.volumes().empty());
    for (const std::string& point : madeMountPoints(top))
        [[maybe_unused]] const CaseRule rule = caseRuleFor(point + "/any");
}

// Every system call that names a path, while the list is built: none may
// name a mount point or anything below it (a stat, a statfs, an open would
// each wait for good on a dead mount). Devices, /proc, /sys and /run are fine.
TEST_F(RealMounts, BuildingTheListTouchesNoMount)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const std::string trace = top + "/listing.trace";
    std::vector<std::string> environment = test::tracedChildEnvironment();
    environment.push_back("MARV_TRACED_LISTING=1");
    // The hard deadline ends a child stuck on the frozen mount, which only SIGKILL can end.
    const test::ProcessResult result = test::runProcess(
        { "timeout", "-s", "KILL", "60", "strace", "-f", "-qq", "-s", "4096", "-e", "trace=%file", "-o", trace, self,
          "--gtest_filter=RealMounts.ListingForTheTrace" },
        environment);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_NE(result.output.find("[       OK ] RealMounts.ListingForTheTrace"), std::string::npos) << result.output;

    std::ifstream lines(trace);
    ASSERT_TRUE(lines) << trace;
    std::string line, touched;
    int traced = 0;
    while (std::getline(lines, line)) {
        ++traced;
        for (const std::string& point : madeMountPoints(top)) {
            if (line.find('"' + point + '"') != std::string::npos || line.find('"' + point + '/') != std::string::npos)
                touched += line + "\n";
        }
    }
    EXPECT_GT(traced, 0);
    EXPECT_EQ(touched, "");
}

} // namespace
} // namespace marv
