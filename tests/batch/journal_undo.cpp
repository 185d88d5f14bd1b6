// The undo of a batch over real directories: it brings back exactly the tree
// the batch started from, wherever the batch ended (after any number of its
// renames, as a kill leaves it), and where the directory changed since, it
// stops at the first pair that is not as the batch left it and replaces
// nothing. Both with inode numbers and with names alone.
#include "journal_fixture.h"

#include "listing/Listing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <unistd.h>

namespace marv::test {
namespace {

const RenameRequest kAtoB {"a", "b", LowerCase::Off};

std::string testName(const char* what)
{
    std::string name;
    for (const char* p = what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

struct BatchCase {
    const char* what;
    Names files;
    RenameRequest request;
    Names listed = {}; // empty: the directory as the file list lists it
};

const BatchCase kBatches[] = {
    {"plain", {"a1", "a2", "a3", "a4", "a5"}, kAtoB},
    // axxz -> axxxxz frees axxz for axz: only in list order.
    {"chain in list order", {"axxxxz", "axxz", "axz"}, {"x", "xx", LowerCase::Off}},
    {"names not valid UTF-8", {"caf\xe9 1.jpg", "\xff\xfe 1", "na\xefve 1.txt", "line\n1"}, {"1", "2", LowerCase::Off}},
    {"case only", {"README.TXT", "Photo.JPG", "lower.txt"}, {"q", "q", LowerCase::On}},
    // One file that two masks list: the second entry finds it gone.
    {"listed twice", {"a1", "a2"}, kAtoB, {"a1", "a1", "a2"}},
    {"names that stay", {"x", "y"}, {"q", "r", LowerCase::Off}},
    // The third new name is taken: the run stops there.
    {"stopped at the third of five", {"a1", "a2", "a3", "a4", "a5", "b3"}, kAtoB, {"a1", "a2", "a3", "a4", "a5"}},
};

Names listedNames(const BatchCase& c)
{
    return c.listed.empty() ? listedHere() : c.listed;
}

struct UndoCase {
    BatchCase batch;
    InodeStability stability;
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.batch.what << ", " << nameOf(c.stability); }

class BrokenOffBatch : public BatchDirectoryTest, public ::testing::WithParamInterface<UndoCase> { };

// A batch killed before any of its renames, between any two, or after the
// last: the undo brings back the tree it started from.
TEST_P(BrokenOffBatch, UndoBringsBackTheOriginalTree)
{
    const UndoCase& c = GetParam();
    for (std::size_t count = 0;; ++count) {
        SCOPED_TRACE("after " + std::to_string(count) + " renames");
        enter();
        makeFiles(c.batch.files);
        const std::string original = tree();
        const BatchRecord batch = record(listedNames(c.batch), c.batch.request);
        const std::size_t done = applyPrefix(batch, count);

        const UndoPlan plan = planUndo(batch, c.stability);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < done; ++i)
            changed += batch.pairs[i].listedName != batch.pairs[i].newName ? 1 : 0;
        EXPECT_EQ(plan.stepCount(), changed) << describe(plan);
        const UndoResult result = carryOut(plan);
        EXPECT_EQ(describe(result), "undone=" + std::to_string(changed));
        EXPECT_EQ(tree(), original);
        TearDown();
        if (done < count || count == batch.pairs.size())
            break;
    }
}

// The same after a real run, which stops where the rename operation refuses.
TEST_P(BrokenOffBatch, UndoAfterTheRunBringsBackTheOriginalTree)
{
    const UndoCase& c = GetParam();
    enter();
    makeFiles(c.batch.files);
    const std::string original = tree();
    const Names names = listedNames(c.batch);
    const BatchRecord batch = record(names, c.batch.request);
    [[maybe_unused]] const int code = run(names, c.batch.request);
    UndoRecorder recorder;
    const UndoResult result = undoBatch(batch, c.stability, &recorder);
    EXPECT_TRUE(result.ok()) << describe(result);
    EXPECT_EQ(recorder.failure, "");
    EXPECT_EQ(tree(), original);
}

std::vector<UndoCase> allUndoCases()
{
    std::vector<UndoCase> cases;
    for (const BatchCase& batch : kBatches)
        for (const InodeStability stability : {InodeStability::Stable, InodeStability::Unstable})
            cases.push_back({batch, stability});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Batches, BrokenOffBatch, ::testing::ValuesIn(allUndoCases()), [](const auto& info) {
    return testName(info.param.batch.what) + "_" + nameOf(info.param.stability);
});

TEST_F(BatchDirectoryTest, StopAtTheThirdOfFiveIsWhatTheRunReports)
{
    enter();
    makeFiles({"a1", "a2", "a3", "a4", "a5", "b3"});
    const Names names {"a1", "a2", "a3", "a4", "a5"};
    const BatchRecord batch = record(names, kAtoB);
    EXPECT_EQ(run(names, kAtoB), 183);
    EXPECT_EQ(tree(), "a3=a3 a4=a4 a5=a5 b1=a1 b2=a2 b3=b3");
    EXPECT_EQ(describe(planUndo(batch, InodeStability::Stable)), "a2<-b2 a1<-b1");
}

// ---- A directory that changed after the batch -----------------------------

// A file of another process's making, put in place atomically.
void putOtherFile(const std::string& path, const std::string& content)
{
    writeFile(path + ".theirs", content);
    ASSERT_EQ(::rename((path + ".theirs").c_str(), path.c_str()), 0);
}

struct ChangeCase {
    const char* what;
    std::vector<InodeStability> stabilities;
    // After the whole batch a1 a2 a3 -> b1 b2 b3, or after `renamed` of it.
    std::size_t renamed;
    std::function<void(const std::string& dir)> beforePlanning;
    std::function<void(const std::string& dir)> afterPlanning;
    std::string plan;
    std::string result;
    std::string after;
};

const std::vector<InodeStability> kBoth {InodeStability::Stable, InodeStability::Unstable};
const std::vector<InodeStability> kStableOnly {InodeStability::Stable};
const auto kNothing = [](const std::string&) { };

const ChangeCase kChanges[] = {
    {"old name taken since", kBoth, 3, [](const std::string& d) { putOtherFile(d + "/a2", "theirs"); }, kNothing,
     "a3<-b3 | OldNameTaken a2 183", "undone=1 | OldNameTaken a2 183", "a2=theirs a3=a3 b1=a1 b2=a2"},
    {"old name taken while undoing", kBoth, 3, kNothing, [](const std::string& d) { putOtherFile(d + "/a2", "theirs"); },
     "a3<-b3 a2<-b2 a1<-b1", "undone=1 | OldNameTaken a2 183", "a2=theirs a3=a3 b1=a1 b2=a2"},
    {"first old name taken while undoing", kBoth, 3, kNothing,
     [](const std::string& d) { putOtherFile(d + "/a3", "theirs"); }, "a3<-b3 a2<-b2 a1<-b1",
     "undone=0 | OldNameTaken a3 183", "a3=theirs b1=a1 b2=a2 b3=a3"},
    {"last file replaced", kStableOnly, 3, [](const std::string& d) { putOtherFile(d + "/b3", "other"); }, kNothing,
     " | FileReplaced a3 2", "undone=0 | FileReplaced a3 2", "b1=a1 b2=a2 b3=other"},
    {"middle file replaced", kStableOnly, 3, [](const std::string& d) { putOtherFile(d + "/b2", "other"); }, kNothing,
     "a3<-b3 | FileReplaced a2 2", "undone=1 | FileReplaced a2 2", "a3=a3 b1=a1 b2=other"},
    // What a file looks like tells too, where inode numbers do not: the size differs.
    {"file replaced while undoing", kBoth, 3, kNothing, [](const std::string& d) { putOtherFile(d + "/b2", "other"); },
     "a3<-b3 a2<-b2 a1<-b1", "undone=1 | FileReplaced a2 2", "a3=a3 b1=a1 b2=other"},
    {"middle file gone", kBoth, 3, [](const std::string& d) { ASSERT_EQ(::unlink((d + "/b2").c_str()), 0); }, kNothing,
     "a3<-b3 | FileGone a2 2", "undone=1 | FileGone a2 2", "a3=a3 b1=a1"},
    {"file gone while undoing", kBoth, 3, kNothing, [](const std::string& d) { ASSERT_EQ(::unlink((d + "/b1").c_str()), 0); },
     "a3<-b3 a2<-b2 a1<-b1", "undone=2 | FileGone a1 2", "a2=a2 a3=a3"},
    // A kill in the middle of the case-only way leaves the file under a
    // temporary name: the renames before it are undone, the file is left
    // where it is.
    {"killed on the temporary name", kBoth, 2,
     [](const std::string& d) { ASSERT_EQ(::rename((d + "/a3").c_str(), (d + "/a3~renaming-1-0").c_str()), 0); }, kNothing,
     "a2<-b2 a1<-b1", "undone=2", "a1=a1 a2=a2 a3~renaming-1-0=a3"},
    // A kill between link() and unlink() of the link fallback leaves both names.
    {"killed between link and unlink", kBoth, 2,
     [](const std::string& d) { ASSERT_EQ(::link((d + "/a3").c_str(), (d + "/b3").c_str()), 0); }, kNothing,
     "a2<-b2 a1<-b1", "undone=2", "a1=a1 a2=a2 a3=a3 b3=a3"},
    // A kill after the last resort reserved the new name with an empty file.
    {"killed after reserving the new name", kBoth, 2, [](const std::string& d) { writeFile(d + "/b3", ""); }, kNothing,
     "a2<-b2 a1<-b1", "undone=2", "a1=a1 a2=a2 a3=a3 b3="},
};

struct ChangeUndo {
    ChangeCase change;
    InodeStability stability;
};

void PrintTo(const ChangeUndo& c, std::ostream* os) { *os << c.change.what << ", " << nameOf(c.stability); }

class ChangedSinceTheBatch : public BatchDirectoryTest, public ::testing::WithParamInterface<ChangeUndo> { };

TEST_P(ChangedSinceTheBatch, UndoStopsAtTheFirstPairNotAsTheBatchLeftIt)
{
    const ChangeCase& c = GetParam().change;
    enter();
    makeFiles({"a1", "a2", "a3"});
    const BatchRecord batch = record({"a1", "a2", "a3"}, kAtoB);
    ASSERT_EQ(applyPrefix(batch, c.renamed), c.renamed);
    c.beforePlanning(dir->path());

    const std::string beforeUndo = tree();
    const UndoPlan plan = planUndo(batch, GetParam().stability);
    EXPECT_EQ(describe(plan), c.plan);
    EXPECT_EQ(tree(), beforeUndo) << "planning renamed something";

    c.afterPlanning(dir->path());
    UndoRecorder recorder;
    const UndoResult result = carryOut(plan, &recorder);
    EXPECT_EQ(describe(result), c.result);
    EXPECT_EQ(tree(), c.after);
    EXPECT_EQ(recorder.failure.empty(), result.ok());
}

std::vector<ChangeUndo> allChanges()
{
    std::vector<ChangeUndo> cases;
    for (const ChangeCase& change : kChanges)
        for (const InodeStability stability : change.stabilities)
            cases.push_back({change, stability});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedSinceTheBatch, ::testing::ValuesIn(allChanges()), [](const auto& info) {
    return testName(info.param.change.what) + "_" + nameOf(info.param.stability);
});

// Without inode numbers a file put in place of a renamed one before the undo
// is planned looks like the renamed file; with them it is told apart.
TEST_F(BatchDirectoryTest, InodeNumbersTellAReplacedFile)
{
    enter();
    makeFiles({"a1"});
    const BatchRecord batch = record({"a1"}, kAtoB);
    ASSERT_EQ(applyPrefix(batch, 1), 1u);
    putOtherFile(path("b1"), "other");
    EXPECT_EQ(describe(planUndo(batch, InodeStability::Stable)), " | FileReplaced a1 2");
    EXPECT_EQ(describe(planUndo(batch, InodeStability::Unstable)), "a1<-b1");
}

// A second undo of the same batch finds nothing to do.
TEST_F(BatchDirectoryTest, UndoneBatchHasNothingLeftToUndo)
{
    enter();
    makeFiles({"a1", "a2"});
    const BatchRecord batch = record({"a1", "a2"}, kAtoB);
    ASSERT_EQ(run({"a1", "a2"}, kAtoB), 0);
    for (const InodeStability stability : {InodeStability::Stable, InodeStability::Unstable}) {
        ASSERT_TRUE(undoBatch(batch, InodeStability::Stable).ok());
        const UndoPlan again = planUndo(batch, stability);
        EXPECT_EQ(describe(again), "") << nameOf(stability);
        EXPECT_EQ(tree(), "a1=a1 a2=a2");
        ASSERT_EQ(run({"a1", "a2"}, kAtoB), 0);
    }
}

// The window's undo of the batch it keeps: in another directory, even one
// with files of the same names, it touches nothing.
TEST_F(BatchDirectoryTest, RecordIsUndoneOnlyInItsOwnDirectory)
{
    enter();
    for (const char* sub : {"ran here", "then here"}) {
        ASSERT_EQ(::mkdir(path(sub).c_str(), 0755), 0);
        for (const char* name : {"a1", "b1"})
            writeFile(path(std::string(sub) + "/" + name), name);
    }
    BatchRecord batch;
    {
        CurrentDirectoryScope ranHere(path("ran here"));
        ASSERT_EQ(::unlink("b1"), 0);
        batch = record({"a1"}, kAtoB);
        ASSERT_EQ(run({"a1"}, kAtoB), 0);
    }
    CurrentDirectoryScope thenHere(path("then here"));
    ASSERT_EQ(::unlink("a1"), 0);
    for (const InodeStability stability : {InodeStability::Stable, InodeStability::Unstable}) {
        const UndoResult result = undoBatch(batch, stability);
        EXPECT_EQ(describe(result), "undone=0 | OtherDirectory  3") << nameOf(stability);
        EXPECT_EQ(tree(), "ran here/ then here/");
        EXPECT_EQ(describeDirectory(path("then here")), "b1=b1");
    }
    CurrentDirectoryScope back(path("ran here"));
    EXPECT_EQ(describe(undoBatch(batch, InodeStability::Unstable)), "undone=1");
    EXPECT_EQ(describeDirectory(path("ran here")), "a1=a1");
}

TEST_F(BatchDirectoryTest, RecordHoldsTheListedInodeNumbers)
{
    enter();
    makeFiles({"a1", "a2"});
    const BatchRecord batch = record({"a1", "gone", "a2", "a1"}, kAtoB);
    ASSERT_EQ(batch.pairs.size(), 4u);
    for (const std::size_t i : {0, 2, 3}) {
        struct stat info {};
        ASSERT_EQ(::lstat(path(std::string(batch.pairs[i].listedName)).c_str(), &info), 0);
        EXPECT_EQ(batch.pairs[i].inode, info.st_ino) << batch.pairs[i].listedName;
    }
    EXPECT_EQ(batch.pairs[1].inode, kUnknownInode);
    EXPECT_EQ(batch.pairs[1].newName, "gone");
    EXPECT_EQ(batch.pairs[3].newName, "b1");
    EXPECT_TRUE(isSameDirectory(batch.directory, identityOfCurrentDirectory()));
}

} // namespace
} // namespace marv::test
