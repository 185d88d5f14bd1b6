// The directory list's rows: path rows from "/" down, then the
// subdirectories that count, in the order the user's locale gives them.
#include "listing/DirectoryList.h"

#include "dirlist_fixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {
namespace {

// The subdirectory rows a directory gets: one pass read, then sorted, as the
// list builds them.
std::vector<std::string> listSubdirectories(const std::string& directory)
{
    return sortSubdirectories(readDirectoryPass(directory).subdirectories);
}

// Splits an absolute path into its names. For "/a b/c", pos starts at 1, past the leading slash,
// the slash at 4 ends "a b", pos becomes 5 and the path's end closes "c"; "/" gives no parts.
std::vector<std::string> componentsOf(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t pos = 1;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// The subdirectory rows are those after the current row, so they start at currentRow() + 1.
std::vector<std::string> subdirectoryTexts(const DirectoryList& list)
{
    std::vector<std::string> texts;
    for (std::size_t i = std::size_t(list.currentRow()) + 1; i < list.rows().size(); ++i)
        texts.push_back(list.rows()[i].text);
    return texts;
}

TEST(DirectoryListRows, PathRowsFromTheRootDownThenSubdirectoriesOneLevelDeeper)
{
    test::TempTree tree;
    tree.dir("a b/c/one");
    tree.dir("a b/c/two");
    const std::string here = tree / "a b/c";
    ASSERT_EQ(::chdir(here.c_str()), 0);

    const DirectoryList list;
    EXPECT_EQ(list.directory(), here);
    const std::vector<std::string> parts = componentsOf(here);
    // One more than the parts, for "/". With here as "/tmp/t/a b/c" there are four parts and five
    // path rows: the current row is 4, "one" is row 5 and "two" is row 6.
    const std::size_t pathRows = parts.size() + 1;
    ASSERT_EQ(list.rows().size(), pathRows + 2);
    ASSERT_EQ(list.currentRow(), int(pathRows) - 1);

    EXPECT_EQ(list.rows()[0].text, "/");
    EXPECT_EQ(list.rows()[0].path, "/");
    EXPECT_EQ(list.rows()[0].depth, 0);
    EXPECT_EQ(list.rows()[0].kind, DirRowKind::OpenFolder);
    std::string path;
    // Rebuilds each ancestor's path step by step; the last part must be the current folder, those
    // above it open ones.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        path += "/" + parts[i];
        const DirRow& row = list.rows()[i + 1];
        EXPECT_EQ(row.text, parts[i]);
        EXPECT_EQ(row.path, path);
        EXPECT_EQ(row.depth, int(i) + 1);
        EXPECT_EQ(row.kind, i + 1 == parts.size() ? DirRowKind::CurrentFolder : DirRowKind::OpenFolder);
    }
    const DirRow& one = list.rows()[pathRows];
    EXPECT_EQ(one.text, "one");
    EXPECT_EQ(one.path, here + "/one");
    EXPECT_EQ(one.kind, DirRowKind::ClosedFolder);
    EXPECT_EQ(one.depth, int(parts.size()) + 1);
    EXPECT_EQ(list.rows()[pathRows + 1].text, "two");
    // Building the rows is no change of directory.
    EXPECT_EQ(test::processDirectory(), here);
}

TEST(DirectoryListRows, AtTheRootTheRootRowAloneIsTheCurrentOne)
{
    test::TempTree tree; // puts the start directory back
    ASSERT_EQ(::chdir("/"), 0);
    const DirectoryList list;
    EXPECT_EQ(list.directory(), "/");
    // Needs at least one visible directory directly below "/".
    ASSERT_GE(list.rows().size(), 2u);
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.rows()[0].kind, DirRowKind::CurrentFolder);
    EXPECT_EQ(list.rows()[0].path, "/");
    for (std::size_t i = 1; i < list.rows().size(); ++i) {
        const DirRow& row = list.rows()[i];
        EXPECT_EQ(row.kind, DirRowKind::ClosedFolder) << row.text;
        EXPECT_EQ(row.depth, 1) << row.text;
        EXPECT_EQ(row.path, "/" + row.text);
        EXPECT_NE(row.text[0], '.');
    }
}

TEST(DirectoryListRows, WhichEntriesAreSubdirectories)
{
    test::TempTree tree;
    // A and a differ in case alone, which tests how a tie is settled when case is ignored: A comes
    // first.
    for (const char* name : { "alpha", "Beta", "gamma", "A", "a", ".hidden", "caf\xe9", "locked" })
        tree.dir(name);
    ::chmod((tree / "locked").c_str(), 0);
    tree.dir(".hidden/inner");
    tree.file("file.txt");
    tree.file(".hidden.txt");
    // A link's own name decides whether it is hidden, and its target whether it is a directory. So
    // toHidden counts and .hiddenLink does not, while toFile, dangling and loop, which lead to no
    // directory, are left out.
    tree.link("alpha", "toAlpha");
    tree.link(".hidden", "toHidden");
    tree.link(tree / "gamma", "absoluteToGamma");
    tree.link("file.txt", "toFile");
    tree.link("nowhere", "dangling");
    tree.link("alpha", ".hiddenLink");
    tree.link("loop", "loop");
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0644), 0);

    // locked has mode 0 and still counts: being a directory is enough, it need not be readable.
    EXPECT_EQ(listSubdirectories(tree.path()),
              (std::vector<std::string> { "A", "a", "absoluteToGamma", "alpha", "Beta", "caf\xe9", "gamma",
                                          "locked", "toAlpha", "toHidden" }));

    ASSERT_EQ(::chdir(tree.path().c_str()), 0);
    const DirectoryList list;
    EXPECT_EQ(subdirectoryTexts(list), listSubdirectories(tree.path()));
    // The name's bytes reach the row's path untouched.
    const auto cafe = std::find_if(list.rows().begin(), list.rows().end(),
                                   [](const DirRow& row) { return row.text == "caf\xe9"; });
    ASSERT_NE(cafe, list.rows().end());
    EXPECT_EQ(cafe->path, tree.path() + "/caf\xe9");
}

TEST(DirectoryListRows, AnUnreadableDirectoryHasNoSubdirectoryRows)
{
    // A path that does not exist gives an empty result, not an exception.
    EXPECT_TRUE(listSubdirectories("/no/such/directory/here").empty());
}

// The order under a named locale; restores the "C" locale afterwards.
std::vector<std::string> orderUnder(const char* locale, const std::vector<std::string>& names)
{
    test::TempTree tree;
    for (const std::string& name : names)
        tree.dir(name);
    // The callers pass a non-empty set of names, so an empty result tells them the locale could
    // not be loaded.
    if (std::setlocale(LC_ALL, locale) == nullptr)
        return {};
    std::vector<std::string> order = listSubdirectories(tree.path());
    std::setlocale(LC_ALL, "C");
    return order;
}

// The literal for éclair is split because its c would otherwise be read as part of the hex escape;
// p is no hex digit, so Äpfel needs no split.
const std::vector<std::string> kLocaleNames = { "zebra", "\xc3\x84pfel", "apfel", "Birne", "\xc3\xa9" "clair",
                                                "Eclair", "caf\xe9" };

TEST(DirectoryListRows, CodePointOrderUnderCUtf8WithCaseIgnored)
{
    // Ignoring case, Ä compares as U+00E4 and é as U+00E9, both above z at U+007A, so these two
    // names follow zebra.
    const std::vector<std::string> order = orderUnder("C.UTF-8", kLocaleNames);
    if (order.empty())
        GTEST_SKIP() << "no C.UTF-8 locale here";
    // "caf\xe9" does not decode: its odd byte stands for U+00E9 and sorts there.
    EXPECT_EQ(order, (std::vector<std::string> { "apfel", "Birne", "caf\xe9", "Eclair", "zebra", "\xc3\x84pfel",
                                                 "\xc3\xa9" "clair" }));
}

TEST(DirectoryListRows, TheUsersLocaleOrdersAccentedLettersWithTheirBaseLetters)
{
    // A locale of our own, so the test does not depend on what is installed.
    test::TempTree locales;
    const std::string command = "localedef -i en_US -f UTF-8 '" + locales.path() + "/en_US.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot make en_US.UTF-8 here";
    const char* previous = std::getenv("LOCPATH");
    // Copied before setenv(), which may invalidate the pointer getenv() returned. Afterwards
    // previous is only compared with null.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("LOCPATH", locales.path().c_str(), 1);
    const std::vector<std::string> order = orderUnder("en_US.UTF-8", kLocaleNames);
    // Put back before any assertion can end the test. A variable that was not set is unset again,
    // since an empty value is not the same thing.
    if (previous != nullptr)
        ::setenv("LOCPATH", saved.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    ASSERT_FALSE(order.empty()) << "the locale made by localedef did not load";
    // Here Äpfel follows apfel and éclair follows Eclair; in the C.UTF-8 order both came after
    // zebra.
    EXPECT_EQ(order, (std::vector<std::string> { "apfel", "\xc3\x84pfel", "Birne", "caf\xe9", "Eclair",
                                                 "\xc3\xa9" "clair", "zebra" }));
}

} // namespace
} // namespace marv
