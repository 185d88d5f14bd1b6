// The undo of case-only renames on a volume that ignores letter case and
// gives one file another inode number per spelling: an exFAT image mounted
// with its FUSE driver, which case_volume.sh (tests/core) makes and names in
// MARV_VOLUME_DIR. Names alone tell which rename took place there, by the
// exact spelling of the directory's entries.
#include "journal_fixture.h"

#include "batch/BatchJournal.h"
#include "batch/StepLog.h"
#include "listing/Listing.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace marv::test {
namespace {

class OnExfat : public BatchDirectoryTest {
protected:
    void SetUp() override
    {
        const char* volume = std::getenv("MARV_VOLUME_DIR");
        ASSERT_TRUE(volume && *volume) << "runs inside case_volume.sh, which sets MARV_VOLUME_DIR";
        enter(volume);
    }
    void reenter()
    {
        TearDown();
        SetUp();
    }
};

const RenameRequest kLower {"q", "q", LowerCase::On};
const Names kFiles {"Mixed.Case.txt", "Photo.JPG", "README.TXT", "same.txt"};

TEST_F(OnExfat, VolumeIgnoresCase)
{
    writeFile(path("probe"), "p");
    ASSERT_EQ(readFile(path("PROBE")), "p") << "this volume tells case apart";
}

TEST_F(OnExfat, CaseOnlyBatchIsUndoneWhereverItEnded)
{
    for (std::size_t count = 0; count <= kFiles.size(); ++count) {
        SCOPED_TRACE("after " + std::to_string(count) + " renames");
        reenter();
        makeFiles(kFiles);
        const std::string original = tree();
        const BatchRecord batch = record(listedHere(), kLower);
        ASSERT_EQ(applyPrefix(batch, count), count);
        const UndoResult result = undoBatch(batch, InodeStability::Unstable);
        EXPECT_TRUE(result.ok()) << describe(result);
        EXPECT_EQ(tree(), original);
    }
}

TEST_F(OnExfat, RunOfPlainAndCaseOnlyRenamesIsUndone)
{
    makeFiles({"IMG_1.JPG", "IMG_2.JPG", "img_3.jpg"});
    const std::string original = tree();
    const Names names = listedHere();
    const RenameRequest request {"IMG", "Img", LowerCase::On};
    const BatchRecord batch = record(names, request);
    ASSERT_EQ(run(names, request), 0);
    ASSERT_EQ(tree(), "img_1.jpg=IMG_1.JPG img_2.jpg=IMG_2.JPG img_3.jpg=img_3.jpg");
    const UndoResult result = undoBatch(batch, InodeStability::Unstable);
    EXPECT_EQ(describe(result), "undone=2");
    EXPECT_EQ(tree(), original);
}

// A file that took the old name in another spelling blocks the way back:
// the volume finds it under the old name, and nothing is replaced.
TEST_F(OnExfat, OldNameTakenInAnotherSpellingStopsTheUndo)
{
    makeFiles({"a1"});
    const BatchRecord batch = record({"a1"}, {"a", "b", LowerCase::Off});
    ASSERT_EQ(run({"a1"}, {"a", "b", LowerCase::Off}), 0);
    writeFile(path("A1"), "theirs");
    const UndoResult result = undoBatch(batch, InodeStability::Unstable);
    EXPECT_EQ(describe(result), "undone=0 | OldNameTaken a1 183");
    EXPECT_EQ(tree(), "A1=theirs b1=a1");
}

// The step log leaves out a placeholder's inode where the volume keeps no
// inode numbers (the repair tells the placeholder by its name, emptiness and
// time there: a case change writes two records, not four), and keeps it
// where the volume keeps them. Each directory's log learns which from the
// same look at the mount table that names its place.
TEST_F(OnExfat, StepLogKeepsPlaceholderInodesOnlyWhereTheVolumeKeepsThem)
{
    ScratchDirectory state;
    ScratchDirectory elsewhere;
    StepLog log(state.path());
    const StepIntent reserve {RenameStep::ReserveName, "a", "b", {}, 0, 0, 5};
    const StepIntent reserved {RenameStep::NameReserved, "a", "b", {}, 1, 2, 0};
    const LoggedStep reserveLogged {RenameStep::ReserveName, 0, 0, 5, "a", "b", ""};
    const LoggedStep reservedLogged {RenameStep::NameReserved, 1, 2, 0, "a", "b", ""};
    const auto steps = [&] { return decodeStepLog(readFile(log.path()).value_or("")); };

    ASSERT_TRUE(log.record(reserve).ok());
    ASSERT_TRUE(log.record(reserved).ok());
    EXPECT_EQ(steps(), std::vector<LoggedStep> {reserveLogged}) << "exFAT keeps no inode numbers";
    log.settled();

    CurrentDirectoryScope there {elsewhere.path()};
    if (journalHere(state.path()).stability != InodeStability::Stable)
        GTEST_SKIP() << "the scratch folder's volume keeps no inode numbers either";
    ASSERT_TRUE(log.record(reserve).ok());
    ASSERT_TRUE(log.record(reserved).ok());
    EXPECT_EQ(steps(), (std::vector<LoggedStep> {reserveLogged, reservedLogged}));
    log.settled();
}

} // namespace
} // namespace marv::test
