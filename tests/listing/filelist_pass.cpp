// One read of a directory for both lists: the pass sorts every kind of entry
// as the listing rule and the directory list would on their own, and the file
// list takes its listing from the directory list's pass only where that pass
// still describes the directory it lists.
#include "filelist_fixture.h"

#include "listing/DirectoryList.h"
#include "listing/DirectoryPass.h"
#include "listing/FileList.h"
#include "listing/Listing.h"
#include "listing/MaskList.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using marv::DirectoryList;
using marv::FileList;
using marv::readDirectoryPass;
using marv::test::ScratchDirectory;
using Names = std::vector<std::string>;

namespace {

class OnePass : public testing::Test {
protected:
    void SetUp() override
    {
        dir.files({ "a.txt", "B.TXT", "c", "a.jpg", ".hidden.txt" });
        dir.directory("Sub.d");
        dir.directory(".hidden-dir");
        dir.directory("other");
        dir.file("other/elsewhere.txt");
        dir.symlink("a.txt", "to-file.txt");
        dir.symlink("Sub.d", "to-dir.txt");
        dir.symlink("to-dir.txt", "to-link-to-dir");
        dir.symlink("missing", "dangling.txt");
        dir.fifo("pipe.txt");
        dir.socket("sock.txt");
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    }

    ScratchDirectory dir;
};

TEST_F(OnePass, ServesEachListAsItsOwnReadWould)
{
    const marv::DirectoryPass pass = readDirectoryPass(dir.path());
    EXPECT_EQ(pass.readError, 0);
    EXPECT_EQ(marv::sortSubdirectories(pass.subdirectories), (Names { "other", "Sub.d", "to-dir.txt", "to-link-to-dir" }));
    // Mask lists of every shape: all-matching, repeated parts, none, letter case.
    for (const char* maskList : { "*.*", "*", "*.txt;*.TXT", "", "a*;a*", "*;*.*", "?.txt", "nothing" }) {
        SCOPED_TRACE(maskList);
        const Names parts = marv::splitMaskList(maskList);
        marv::NameList served;
        marv::listNamesInto(served, parts, pass.files);
        marv::NameList read;
        marv::listCurrentDirectoryInto(read, parts);
        EXPECT_EQ(served.toStrings(), read.toStrings());
    }
}

TEST_F(OnePass, BusySignalFromTheHundredAndFirstServedName)
{
    for (const int count : { 100, 101 }) {
        Names names;
        for (int i = 0; i < count; ++i)
            names.push_back(std::to_string(i));
        std::vector<bool> signals;
        marv::NameList entries;
        marv::listNamesInto(entries, { "*" }, marv::NameList::of(names), [&](bool on) { signals.push_back(on); });
        EXPECT_EQ(entries.size(), std::size_t(count));
        const std::vector<bool> expected = count > 100 ? std::vector<bool> { true, false } : std::vector<bool> {};
        EXPECT_EQ(signals, expected) << count;
    }
}

// The file list lists at the change of directory from what the directory
// list read there: a file made after that read shows at the next re-read of
// its own (a mask change), not before.
TEST_F(OnePass, ChangeOfDirectoryListsFromTheDirectoryListsPass)
{
    DirectoryList folders;
    FileList files;
    (void)folders.takePass(); // the start directory's, not wanted here
    folders.moveTo(dir / "other");
    std::optional<marv::DirectoryPass> pass = folders.takePass();
    ASSERT_TRUE(pass.has_value());
    EXPECT_FALSE(folders.takePass().has_value()) << "a pass serves one listing";
    dir.file("other/later.txt");
    files.applyPath(folders.directory(), std::move(pass));
    EXPECT_EQ(files.directory(), dir / "other");
    EXPECT_EQ(files.entries(), Names { "elsewhere.txt" });
    files.setMask("*.txt");
    EXPECT_EQ(files.entries(), (Names { "elsewhere.txt", "later.txt" }));
}

TEST_F(OnePass, PassOfAnotherDirectoryIsDropped)
{
    FileList files;
    files.setDirectory(dir / "other", readDirectoryPass(dir.path()));
    EXPECT_EQ(files.entries(), Names { "elsewhere.txt" });
}

// Same path, another directory: the names of the one that was moved away
// are not here to be renamed.
TEST_F(OnePass, PassOfADirectoryReplacedAtItsPathIsDropped)
{
    marv::DirectoryPass pass = readDirectoryPass(dir / "other");
    ASSERT_EQ(std::rename((dir / "other").c_str(), (dir / "moved").c_str()), 0);
    dir.directory("other");
    dir.file("other/new.txt");
    FileList files;
    files.setDirectory(dir / "other", std::move(pass));
    EXPECT_EQ(files.entries(), Names { "new.txt" });
}

TEST_F(OnePass, UnreadableDirectoryIsToldOnceAndShowsNothing)
{
    const std::string outcome = marv::test::runUnprivileged([]() -> std::string {
        ScratchDirectory scratch;
        scratch.directory("locked");
        scratch.file("locked/a.txt");
        if (::chdir(scratch.path().c_str()) != 0)
            return "cannot enter the scratch directory";
        ::chmod((scratch / "locked").c_str(), 0300);
        marv::DirectoryPass pass = readDirectoryPass(scratch / "locked");
        if (pass.readError != EACCES)
            return "the pass did not report EACCES";
        if (!pass.subdirectories.empty() || !pass.files.empty())
            return "an unreadable directory gave names";
        // A mask list that matches nothing reads nothing, so raises nothing.
        FileList quiet;
        quiet.setMask("");
        try {
            quiet.setDirectory(scratch / "locked", readDirectoryPass(scratch / "locked"));
        } catch (const marv::Exception&) {
            return "a mask list matching nothing raised for an unreadable directory";
        }
        if (::chdir(scratch.path().c_str()) != 0)
            return "cannot go back to the scratch directory";
        FileList files;
        try {
            files.setDirectory(scratch / "locked", std::move(pass));
            return "no EInOutError from the served listing";
        } catch (const marv::EInOutError& error) {
            if (error.code() != marv::messageCodeFromErrno(EACCES))
                return "wrong code";
        }
        if (files.directory() != scratch / "locked" || files.count() != 0)
            return "the unreadable directory is not the list's, empty";
        try {
            files.reread();
        } catch (const marv::Exception&) {
            return "the same unreadable directory raised twice";
        }
        return {};
    });
    EXPECT_EQ(outcome, "");
}

} // namespace
