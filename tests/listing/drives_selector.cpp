// The drive selector over volumes: which volume a directory is on, and where
// picking a volume takes the directory list. The volumes are made up over a
// scratch tree; what counts here is the paths, not real mounts.
#include "listing/DirectoryList.h"
#include "listing/DriveSelector.h"
#include "core/Exception.h"

#include "dirlist_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace marv {
namespace {

Volume volumeAt(const std::string& mountPoint)
{
    Volume volume;
    volume.mountPoint = mountPoint;
    volume.rowText = mountPoint;
    return volume;
}

class DriveSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* dir : { "vol1/x/y", "vol2/sub", "media/usb/a", "media/usb2/b", "locked" })
            tree.dir(dir);
        volumes = { volumeAt("/"),
                    volumeAt(tree / "vol1"),
                    volumeAt(tree / "vol2"),
                    volumeAt(tree / "gone"),
                    volumeAt(tree / "media/usb"),
                    volumeAt(tree / "media/usb2") };
    }

    // A selector and a directory list started in `relative`, as the window makes them.
    void startIn(const std::string& relative)
    {
        ASSERT_EQ(::chdir((tree / relative).c_str()), 0);
        selector = std::make_unique<DriveSelector>(volumes, test::processDirectory());
        list = std::make_unique<DirectoryList>();
        list->changed = [this] {
            ++changes;
            selector->noteDirectory(list->directory()); // what dirboxChange does
        };
    }

    void pick(int volume)
    {
        selector->setDrive(volume);
        setDirectoryListDrive(*list, *selector);
    }

    void expectAt(const std::string& relative)
    {
        EXPECT_EQ(list->directory(), tree / relative);
        EXPECT_EQ(test::processDirectory(), tree / relative);
    }

    enum { Root, Vol1, Vol2, Gone, Usb, Usb2 };
    test::TempTree tree;
    std::vector<Volume> volumes;
    std::unique_ptr<DriveSelector> selector;
    std::unique_ptr<DirectoryList> list;
    int changes = 0;
};

TEST_F(DriveSelectorTest, TheDriveIsTheVolumeOfTheStartDirectory)
{
    const struct {
        std::string start;
        int drive;
    } cases[] = {
        { "vol1/x", Vol1 }, { "vol2", Vol2 }, { "media/usb2/b", Usb2 }, { "media/usb/a", Usb }, { "locked", Root },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        startIn(c.start);
        EXPECT_EQ(selector->drive(), c.drive);
        EXPECT_EQ(selector->targetFor(c.drive), tree / c.start);
    }
    EXPECT_EQ(selector->targetFor(Vol2), tree / "vol2");
    EXPECT_EQ(selector->targetFor(-1), "");
    EXPECT_EQ(selector->targetFor(int(volumes.size())), "");
    EXPECT_EQ(DriveSelector({}, "/").drive(), -1);
}

TEST_F(DriveSelectorTest, PickingTheListsOwnVolumeChangesNothing)
{
    startIn("vol1");
    list->moveTo(tree / "vol1/x/y");
    changes = 0;
    pick(Vol1);
    pick(Vol1); // the selector may report one pick twice
    EXPECT_EQ(changes, 0);
    expectAt("vol1/x/y");
}

TEST_F(DriveSelectorTest, GoingToAVolumeLandsWhereTheUserLastWasOnIt)
{
    startIn("vol1/x");
    pick(Vol2);
    EXPECT_EQ(changes, 1);
    expectAt("vol2");
    list->moveTo(tree / "vol2/sub");
    pick(Vol1);
    expectAt("vol1/x");
    list->moveTo(tree / "vol1/x/y");
    // Walking over to another volume inside the list counts as being there.
    list->moveTo(tree / "media/usb/a");
    pick(Vol2);
    expectAt("vol2/sub");
    pick(Vol1);
    expectAt("vol1/x/y");
    pick(Usb);
    expectAt("media/usb/a");
    pick(Usb2);
    expectAt("media/usb2");
    EXPECT_EQ(changes, 9);
}

TEST_F(DriveSelectorTest, ALastDirectoryThatIsGoneFallsBackToTheMountPoint)
{
    startIn("vol2/sub");
    pick(Vol1);
    ASSERT_EQ(::rmdir((tree / "vol2/sub").c_str()), 0);
    changes = 0;
    pick(Vol2);
    EXPECT_EQ(changes, 1);
    expectAt("vol2");
}

TEST_F(DriveSelectorTest, AVolumeThatCannotBeEnteredRaisesAndNothingChanges)
{
    startIn("vol1/x");
    const std::vector<DirRow> rows = list->rows();
    try {
        pick(Gone);
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.code(), 2);
    }
    EXPECT_EQ(changes, 0);
    expectAt("vol1/x");
    EXPECT_EQ(list->rows().size(), rows.size());
    // The selector keeps the picked drive; picking the list's one again
    // brings it back without a change of directory.
    EXPECT_EQ(selector->drive(), Gone);
    pick(Vol1);
    EXPECT_EQ(changes, 0);
    expectAt("vol1/x");
}

TEST_F(DriveSelectorTest, NoDriveChangesNothing)
{
    startIn("vol1/x");
    pick(-1);
    pick(int(volumes.size()));
    EXPECT_EQ(changes, 0);
    expectAt("vol1/x");
}

TEST(DriveSelectorVolumes, TheSystemsVolumesHoldTheRoot)
{
    // Built from this machine's mount table: "/" is always one of them.
    const DriveSelector selector;
    ASSERT_FALSE(selector.volumes().empty());
    EXPECT_GE(selector.volumeIndexOf("/"), 0);
    EXPECT_GE(selector.drive(), 0);
}

} // namespace
} // namespace marv
