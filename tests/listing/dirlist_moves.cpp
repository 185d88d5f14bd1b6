// Moving in the directory list: which rows go where, when nothing happens,
// and that a failed move leaves the list and the process's current directory
// as they were. After every step the process's current directory is checked.
#include "listing/DirectoryList.h"
#include "core/Exception.h"

#include "dirlist_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace marv {
namespace {

// Finds a row by its exact path. A missing one is recorded as a failure and gives -1, an index
// openRow() ignores, so the test goes on without reading out of bounds.
int rowOf(const DirectoryList& list, const std::string& path)
{
    for (std::size_t i = 0; i < list.rows().size(); ++i) {
        if (list.rows()[i].path == path)
            return int(i);
    }
    ADD_FAILURE() << "no row for " << path;
    return -1;
}

// Rows count as the same only if text, path, kind and depth agree at each position, so a
// reordering is a difference too.
bool sameRows(const std::vector<DirRow>& a, const std::vector<DirRow>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text || a[i].path != b[i].path || a[i].kind != b[i].kind || a[i].depth != b[i].depth)
            return false;
    }
    return true;
}

// The list's own consistency after any change: its current row is the row
// of its directory.
void expectSelectedCurrentRow(const DirectoryList& list)
{
    // Ends this helper early, so that -1 is not used as an index below.
    ASSERT_GE(list.currentRow(), 0);
    const DirRow& current = list.rows()[std::size_t(list.currentRow())];
    EXPECT_EQ(current.kind, DirRowKind::CurrentFolder);
    EXPECT_EQ(current.path, list.directory());
}

// GoogleTest builds a fresh fixture for each test, so tests do not see one another's tree or
// count.
class DirectoryListMoves : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The parents come with it: a, a/b and a/b/c exist after this line.
        tree.dir("a/b/c/deep");
        tree.dir("a/b/d");
        tree.dir("a/sibling");
        tree.dir("real/inside");
    }

    // A list started in `relative`, counting its change events.
    std::unique_ptr<DirectoryList> listIn(const std::string& relative)
    {
        const std::string start = relative.empty() ? tree.path() : tree / relative;
        // The list takes its start from the process's current directory, so the chdir() has to
        // come before it is built.
        EXPECT_EQ(::chdir(start.c_str()), 0);
        auto list = std::make_unique<DirectoryList>();
        // Set after construction, so building the first rows is not counted. The handler holds the
        // fixture's pointer, so the list must not outlive the test.
        list->changed = [this] { ++changes; };
        return list;
    }

    test::TempTree tree;
    int changes = 0;
};

TEST_F(DirectoryListMoves, RowsAndTargets)
{
    enum class Open { Row, Path };
    const struct {
        const char* what;
        Open how;
        std::string target;   // row path (absolute) or moveTo argument; "@/..." is below the tree
        std::string expected; // directory afterwards, below the tree unless "/"
        // Change events expected; -1 stands for a move that must throw.
        int events;
    } cases[] = {
        { "the current row", Open::Row, "@/a/b", "a/b", 0 },
        { "an ancestor row", Open::Row, "@/a", "a", 1 },
        { "the tree's own row", Open::Row, "@", "", 1 },
        { "a subdirectory row", Open::Row, "@/a/b/c", "a/b/c", 1 },
        { "the root row", Open::Row, "/", "/", 1 },
        { "the present directory by path", Open::Path, "@/a/b", "a/b", 0 },
        { "the present directory with a trailing slash", Open::Path, "@/a/b/", "a/b", 0 },
        { "the present directory with a doubled slash", Open::Path, "@/a//b", "a/b", 0 },
        { "another letter case on a volume that keeps case", Open::Path, "@/a/B", "a/b", -1 },
        { "a relative path is taken from the list's directory", Open::Path, "c/deep", "a/b/c/deep", 1 },
        { "a parent given as ..", Open::Path, "..", "a", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the count is reset and the list starts in a/b again each
        // time.
        changes = 0;
        auto list = listIn("a/b");
        // "@/a" becomes the tree's path plus "/a", and "@" alone the tree itself; "/", ".." and
        // "c/deep" pass unchanged.
        const std::string target = c.target.rfind("@", 0) == 0 ? tree.path() + c.target.substr(1) : c.target;
        const std::string expected = c.expected == "/" ? "/" : c.expected.empty() ? tree.path() : tree / c.expected;
        const std::vector<DirRow> before = list->rows();
        try {
            if (c.how == Open::Row)
                list->openRow(rowOf(*list, target));
            else
                list->moveTo(target);
        } catch (const EInOutError& error) {
            // "a/B" does not exist on this case-keeping volume: it is a real
            // target, tried and failed.
            EXPECT_EQ(c.events, -1) << error.what();
            EXPECT_EQ(error.code(), 2);
            EXPECT_TRUE(sameRows(list->rows(), before));
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(test::processDirectory(), tree / "a/b");
            continue;
        }
        // Reached without an exception, so a case marked -1 fails here.
        EXPECT_NE(c.events, -1);
        EXPECT_EQ(list->directory(), expected);
        EXPECT_EQ(changes, c.events);
        expectSelectedCurrentRow(*list);
        EXPECT_EQ(test::processDirectory(), expected);
        // A move to the directory already shown must leave the rows alone, however its path was
        // spelled.
        if (c.events == 0) {
            EXPECT_TRUE(sameRows(list->rows(), before));
        }
    }
}

TEST_F(DirectoryListMoves, AFewMovesInARowKeepTheProcessDirectoryWithTheList)
{
    auto list = listIn("a");
    // Down three levels by subdirectory rows, back up by an ancestor row, then down into a
    // sibling; each row is looked up in the rows the previous move left.
    for (const char* step : { "a/b", "a/b/c", "a/b/c/deep", "a", "a/sibling" }) {
        SCOPED_TRACE(step);
        list->openRow(rowOf(*list, tree / step));
        EXPECT_EQ(list->directory(), tree / step);
        EXPECT_EQ(test::processDirectory(), tree / step);
        expectSelectedCurrentRow(*list);
    }
    EXPECT_EQ(changes, 5);
    // One before the first row and one past the last: both are ignored without an exception or an
    // event.
    list->openRow(-1);
    list->openRow(int(list->rows().size()));
    EXPECT_EQ(changes, 5);
}

TEST_F(DirectoryListMoves, ALinkToADirectoryLeadsWhereTheSystemSaysItIs)
{
    tree.link(tree / "real", "a/b/shortcut");
    auto list = listIn("a/b");
    list->openRow(rowOf(*list, tree / "a/b/shortcut"));
    EXPECT_EQ(changes, 1);
    // The row carries the link's own path, a/b/shortcut, but the list takes the resolved one, the
    // same that the process reports.
    EXPECT_EQ(list->directory(), tree / "real");
    EXPECT_EQ(test::processDirectory(), tree / "real");
    EXPECT_EQ(list->rows().back().path, tree / "real/inside");
}

TEST_F(DirectoryListMoves, ALinkBackToThePresentDirectoryChangesNothing)
{
    // Two spellings of the same place, one relative and one absolute; both resolve to a/b, where
    // the list already is.
    tree.link(".", "a/b/self");
    tree.link(tree / "a/b", "a/b/again");
    auto list = listIn("a/b");
    ASSERT_EQ(::chdir(tree.path().c_str()), 0); // the process is elsewhere and stays there
    const std::vector<DirRow> before = list->rows();
    list->openRow(rowOf(*list, tree / "a/b/self"));
    list->openRow(rowOf(*list, tree / "a/b/again"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list->directory(), tree / "a/b");
    EXPECT_TRUE(sameRows(list->rows(), before));
    EXPECT_EQ(test::processDirectory(), tree.path());
}

TEST_F(DirectoryListMoves, NamesThatAreNotUtf8)
{
    // These bytes are not valid UTF-8 and must reach the system calls unaltered, or the directory
    // would not be found.
    const std::string odd = "a/b/\xff\xfe-caf\xe9";
    tree.dir(odd + "/sub\x80");
    auto list = listIn("a/b");
    list->openRow(rowOf(*list, tree / odd));
    EXPECT_EQ(list->directory(), tree / odd);
    EXPECT_EQ(test::processDirectory(), tree / odd);
    // The row's text is the raw name; no escaping has been applied to it.
    EXPECT_EQ(list->rows()[std::size_t(list->currentRow())].text, "\xff\xfe-caf\xe9");
    // Current row index plus 2 means exactly one row after the current one.
    ASSERT_EQ(list->rows().size(), std::size_t(list->currentRow()) + 2);
    EXPECT_EQ(list->rows().back().text, "sub\x80");
    list->openRow(list->currentRow() + 1);
    EXPECT_EQ(test::processDirectory(), tree / (odd + "/sub\x80"));
    EXPECT_EQ(changes, 2);
}

TEST_F(DirectoryListMoves, HiddenSubdirectoriesAreNoRowsButCanStillBeGoneTo)
{
    tree.dir("a/b/.config/inner");
    auto list = listIn("a/b");
    for (const DirRow& row : list->rows())
        EXPECT_NE(row.text, ".config");
    // The dot rule applies to subdirectory rows; as a path row .config does appear.
    list->moveTo(tree / "a/b/.config");
    EXPECT_EQ(list->directory(), tree / "a/b/.config");
    EXPECT_EQ(list->rows()[std::size_t(list->currentRow())].text, ".config");
    EXPECT_EQ(list->rows().back().text, "inner");
}

TEST_F(DirectoryListMoves, ASubdirectoryRemovedUnderTheListFailsAndChangesNothing)
{
    auto list = listIn("a/b");
    const std::vector<DirRow> before = list->rows();
    ASSERT_EQ(::rmdir((tree / "a/b/d").c_str()), 0);
    try {
        // The list has not been read again, so the row for d is still there to be opened.
        list->openRow(rowOf(*list, tree / "a/b/d"));
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.code(), 2);
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_EQ(list->directory(), tree / "a/b");
    EXPECT_TRUE(sameRows(list->rows(), before));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(test::processDirectory(), tree / "a/b");
}

TEST_F(DirectoryListMoves, ThePresentDirectoryRemovedUnderTheList)
{
    auto list = listIn("a/b/c/deep");
    ASSERT_EQ(::rmdir((tree / "a/b/c/deep").c_str()), 0);
    // Re-entering the present directory fails and is ignored; the ancestor is entered.
    list->openRow(rowOf(*list, tree / "a/b/c"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list->directory(), tree / "a/b/c");
    EXPECT_EQ(test::processDirectory(), tree / "a/b/c");
    EXPECT_EQ(list->rows().size(), std::size_t(list->currentRow()) + 1); // "deep" is gone
}

TEST_F(DirectoryListMoves, AFailedMoveOutOfARemovedDirectoryPutsTheProcessBackInIt)
{
    auto list = listIn("a/b/c");
    struct stat before {};
    // Once the path is gone, device and inode numbers are what still identify the directory;
    // getcwd() would fail.
    ASSERT_EQ(::stat(".", &before), 0);
    // deep goes first, as rmdir() takes only empty directories. The process keeps c as its current
    // directory even though no path leads to it any more.
    ASSERT_EQ(::rmdir((tree / "a/b/c/deep").c_str()), 0);
    ASSERT_EQ(::rmdir((tree / "a/b/c").c_str()), 0);
    EXPECT_THROW(list->openRow(rowOf(*list, tree / "a/b/c/deep")), EInOutError);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list->directory(), tree / "a/b/c");
    // The process is still in the removed directory, not in some other one.
    struct stat after {};
    ASSERT_EQ(::stat(".", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
}

TEST_F(DirectoryListMoves, ADirectoryTheUserMayNotEnter)
{
    // Root passes the permission checks this test relies on. True means the work is not to be done
    // in this process.
    if (test::reranWithoutRoot())
        return;
    ASSERT_NE(::geteuid(), 0u);
    // inner has to exist before the mode changes below; a/locked could not be entered to make it
    // afterwards.
    tree.dir("a/locked/inner", 0755);
    tree.dir("a/blind/inner", 0755);
    ASSERT_EQ(::chmod((tree / "a/locked").c_str(), 0600), 0); // readable, not enterable
    ASSERT_EQ(::chmod((tree / "a/blind").c_str(), 0311), 0);  // enterable, not readable
    auto list = listIn("a");
    // The process's directory is elsewhere: a failure puts it back there,
    // not at the list's directory.
    ASSERT_EQ(::chdir(tree.path().c_str()), 0);
    const std::vector<DirRow> before = list->rows();
    try {
        list->openRow(rowOf(*list, tree / "a/locked"));
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.code(), 5);
        EXPECT_STREQ(error.what(), "File access denied");
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list->directory(), tree / "a");
    EXPECT_TRUE(sameRows(list->rows(), before));
    EXPECT_EQ(test::processDirectory(), tree.path());

    // A directory that can be entered but not read shows no subdirectories.
    list->openRow(rowOf(*list, tree / "a/blind"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list->directory(), tree / "a/blind");
    EXPECT_EQ(test::processDirectory(), tree / "a/blind");
    // inner is there, but without read permission it cannot be listed, so the current row is the
    // last.
    EXPECT_EQ(list->rows().size(), std::size_t(list->currentRow()) + 1);
}

} // namespace
} // namespace marv
