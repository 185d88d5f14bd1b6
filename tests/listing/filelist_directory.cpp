// Setting the file list's directory and re-reading it: the coupling with the
// process's current directory, and what stays when entering fails.
#include "filelist_fixture.h"

#include "listing/FileList.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using marv::FileList;
using marv::test::processDirectory;
using marv::test::ScratchDirectory;
using Names = std::vector<std::string>;

namespace {

// Each test starts with the process and the list standing in the root of one tree, whose Photos
// and photos differ only in case, so the volume must keep case. The members are built before SetUp
// runs, so the list exists before the tree is filled and can know the files only through a later
// read.
class Directories : public testing::Test {
protected:
    void SetUp() override
    {
        dir.directory("Photos");
        dir.directory("photos");
        dir.directory("photos/inner");
        dir.files({ "top.txt", "Photos/Big.JPG", "photos/small.jpg", "photos/inner/deep.txt" });
        dir.symlink("photos", "via-link");
        // The chdir ran in a member initializer, where no fatal assertion can be used; failing
        // here keeps the test body from running in a foreign directory.
        ASSERT_TRUE(entered);
        list.entriesChanged = [this] { ++rereads; };
    }

    ScratchDirectory dir;
    bool entered = ::chdir(dir.path().c_str()) == 0; // before the list takes the process's directory
    FileList list;
    int rereads = 0;
};

TEST_F(Directories, StartsInTheProcessDirectoryWithoutEntries)
{
    EXPECT_EQ(list.directory(), dir.path());
    EXPECT_EQ(list.mask(), "*.*");
    EXPECT_EQ(list.count(), 0);
    list.reread();
    // Photos, photos and via-link, a link to a directory, stand beside top.txt under the same mask
    // and must not be listed.
    EXPECT_EQ(list.entries(), Names { "top.txt" });
}

// On a case-sensitive volume two spellings are two directories; the list
// must follow, or it would show one while the renames happen in the other.
TEST_F(Directories, CaseMattersWhereTheVolumeKeepsIt)
{
    list.setDirectory(dir / "Photos");
    EXPECT_EQ(list.entries(), Names { "Big.JPG" });
    EXPECT_EQ(processDirectory(), dir / "Photos");

    list.setDirectory(dir / "photos");
    EXPECT_EQ(list.directory(), dir / "photos");
    EXPECT_EQ(list.entries(), Names { "small.jpg" });
    EXPECT_EQ(processDirectory(), dir / "photos");
    // One signal for each change. Had the two spellings been taken for one directory, the second
    // call would have done nothing and the count would be 1.
    EXPECT_EQ(rereads, 2);
}

TEST_F(Directories, TheSameDirectoryTwiceDoesNothing)
{
    list.setDirectory(dir / "photos");
    ASSERT_EQ(rereads, 1);
    // This file is the witness: it would appear among the entries if the second call read the
    // directory again.
    dir.file("photos/later.jpg");
    // The comparison must be with the directory the list holds. A list that asked the process
    // instead would see "/" here, take photos for a change and read again.
    ASSERT_EQ(::chdir("/"), 0); // even when something else moved the process meanwhile
    list.setDirectory(dir / "photos");
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(list.entries(), Names { "small.jpg" });
}

struct PathCase {
    const char* given;   // relative to the list's directory, or absolute below the tree with a leading "/"
    const char* becomes; // below the tree
    Names entries;
};

// GoogleTest finds this overload through the argument's namespace and names a failing case by its
// path instead of dumping the struct's bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << '"' << c.given << '"'; }

class PathForms : public Directories, public testing::WithParamInterface<PathCase> { };

// The directory is what the system reports after entering, not the text.
TEST_P(PathForms, TakeTheFormTheSystemReports)
{
    // Relative cases resolve from here: "inner" leads to photos/inner and ".." to the root of the
    // tree.
    list.setDirectory(dir / "photos");
    std::string given = GetParam().given;
    // A leading "/" marks a path below the tree, not below the system's root: "/via-link" is
    // entered as the scratch path plus "/via-link" and must be reported as ending in "/photos". No
    // case may be empty, since front() needs a character.
    if (given.front() == '/')
        given = dir.path() + given;
    list.setDirectory(given);
    const std::string expected = dir.path() + GetParam().becomes;
    EXPECT_EQ(list.directory(), expected);
    EXPECT_EQ(processDirectory(), expected);
    EXPECT_EQ(list.entries(), GetParam().entries);
}

// "." and "/photos/" name the directory the list already shows, so directory and entries must come
// out as they were.
INSTANTIATE_TEST_SUITE_P(Paths, PathForms, testing::Values(
    PathCase { "inner", "/photos/inner", { "deep.txt" } },
    PathCase { "..", "", { "top.txt" } },
    PathCase { "../Photos", "/Photos", { "Big.JPG" } },
    PathCase { ".", "/photos", { "small.jpg" } },
    PathCase { "/photos/", "/photos", { "small.jpg" } },
    PathCase { "/photos/inner/../../Photos", "/Photos", { "Big.JPG" } },
    PathCase { "/via-link", "/photos", { "small.jpg" } }));

struct FailureCase {
    const char* given;
    // The errno that entering should fail with; the test turns it into the message code the
    // exception carries.
    int errnoValue;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << '"' << c.given << '"'; }

class EnterFailures : public Directories, public testing::WithParamInterface<FailureCase> { };

TEST_P(EnterFailures, KeepDirectoryEntriesAndCurrentDirectory)
{
    list.setDirectory(dir / "photos");
    // A copy, so the later comparison is with the entries as they stood before the failed call.
    const Names before = list.entries();
    try {
        list.setDirectory(GetParam().given);
        // FAIL leaves the test body at once, so the checks below run only after the expected
        // exception was caught.
        FAIL() << "entering succeeded";
    } catch (const marv::EInOutError& error) {
        EXPECT_EQ(error.code(), marv::messageCodeFromErrno(GetParam().errnoValue));
        EXPECT_EQ(error.message(), marv::ioErrorText(error.code()));
    }
    EXPECT_EQ(list.directory(), dir / "photos");
    EXPECT_EQ(list.entries(), before);
    // The 1 comes from entering photos; a failed call must not signal a change.
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(processDirectory(), dir / "photos");
}

// Names resolve from photos, where small.jpg exists as a plain file, hence ENOTDIR and not ENOENT.
INSTANTIATE_TEST_SUITE_P(Paths, EnterFailures, testing::Values(
    FailureCase { "missing", ENOENT },
    FailureCase { "small.jpg", ENOTDIR },
    FailureCase { "", ENOENT }));

TEST_F(Directories, ARemovedDirectoryIsLeftForAnAbsolutePath)
{
    dir.directory("gone");
    list.setDirectory(dir / "gone");
    // The process now stands in a directory that no longer has a path, so asking the system for
    // the current directory fails. Setting an absolute path must not depend on that answer.
    ASSERT_EQ(::rmdir((dir / "gone").c_str()), 0);
    list.setDirectory(dir / "photos");
    EXPECT_EQ(list.entries(), Names { "small.jpg" });
    EXPECT_EQ(processDirectory(), dir / "photos");
}

TEST_F(Directories, ReReadOfAVanishedDirectoryRaisesAndKeepsEntries)
{
    list.setDirectory(dir / "photos");
    // A process's current directory follows a rename, so the process still stands in the moved
    // directory and could read it there. The error below shows that the re-read goes by the stored
    // path, which no longer exists.
    ASSERT_EQ(std::rename((dir / "photos").c_str(), (dir / "moved").c_str()), 0);
    try {
        list.reread();
        FAIL() << "re-read succeeded";
    } catch (const marv::EInOutError& error) {
        EXPECT_EQ(error.code(), marv::messageCodeFromErrno(ENOENT));
    }
    EXPECT_EQ(list.entries(), Names { "small.jpg" });
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(list.directory(), dir / "photos");
}

TEST(EnterPermissions, ADirectoryWithoutSearchRightRaisesAccessDenied)
{
    // Root passes permission checks, so this runs without its rights. The tree is made inside the
    // body so that it belongs to the user who later changes its modes. Failures are returned as
    // text because an assertion failing in a forked child would not be recorded in the parent.
    const std::string outcome = marv::test::runUnprivileged([]() -> std::string {
        ScratchDirectory dir;
        dir.directory("open");
        dir.directory("closed");
        dir.file("open/a.txt");
        dir.file("closed/b.txt");
        ::chmod((dir / "closed").c_str(), 0600);
        if (::chdir(dir.path().c_str()) != 0)
            return "cannot enter the scratch directory";
        FileList list;
        list.setDirectory(dir / "open");
        try {
            list.setDirectory(dir / "closed");
            return "entered a directory without search right";
        } catch (const marv::EInOutError& error) {
            if (error.code() != marv::messageCodeFromErrno(EACCES))
                return "code " + std::to_string(error.code());
        }
        // Checked before the next chmod, so that a list altered by the failed entry is not
        // mistaken for one altered by the failed re-read.
        if (list.entries() != Names { "a.txt" } || list.directory() != dir / "open")
            return "the list changed";
        // Taking the right away from the listed directory itself: the next
        // re-read cannot enter it and keeps what it shows.
        ::chmod((dir / "open").c_str(), 0600);
        try {
            list.reread();
            return "re-read entered a directory without search right";
        } catch (const marv::EInOutError& error) {
            if (error.code() != marv::messageCodeFromErrno(EACCES))
                return "re-read code " + std::to_string(error.code());
        }
        return list.entries() == Names { "a.txt" } ? "" : "re-read dropped the entries";
    });
    EXPECT_EQ(outcome, "");
}

// A FAT volume ignores case: "Sub" and "SUB" are one directory there, so
// setting the other spelling changes nothing. Mounted with fusefat in a
// private mount namespace; the trap unmounts on every way out.
TEST(CaseIgnoringVolume, OtherSpellingOfTheDirectoryDoesNothing)
{
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "mounting a FAT image with fusefat needs root and /dev/fuse";
    for (const char* tool : { "/usr/bin/fusefat", "/usr/sbin/mkfs.vfat", "/usr/bin/unshare" })
        if (::access(tool, X_OK) != 0)
            GTEST_SKIP() << tool << " is not installed";
    if (std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no private mount namespace can be made here (unshare -m fails)";
    ScratchDirectory dir;
    dir.directory("mnt");
    // Two shells read this. The outer one sets d and passes it to the inner one as $0 and the
    // probe as $1; the single quotes keep those names unexpanded until the inner shell runs.
    // Making the mounts private keeps the FAT mount from spreading outside, and the trap does cd /
    // first because a mount that is someone's current directory counts as busy. With set -e a
    // failed step ends the script with a nonzero status.
    const std::string script =
        "set -e\n"
        "d='" + dir.path() + "'\n"
        "truncate -s 4M \"$d/fat.img\"\n"
        "mkfs.vfat \"$d/fat.img\" >/dev/null\n"
        "unshare -m sh -c '\n"
        "  set -e\n"
        "  mount --make-rprivate /\n"
        "  trap \"cd /; fusermount -u \\\"$0/mnt\\\" 2>/dev/null || umount -l \\\"$0/mnt\\\"\" EXIT\n"
        "  fusefat -o rw+ \"$0/fat.img\" \"$0/mnt\" >/dev/null 2>&1\n"
        "  \"$1\" case \"$0/mnt\"\n"
        "' \"$d\" '" MARV_FILELIST_PROBE "'\n";
    const std::string scriptPath = dir / "run.sh";
    FILE* out = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(script.c_str(), out);
    // Closing flushes the buffered text; the shell started below must find the whole script on
    // disk.
    std::fclose(out);
    const std::string command = "sh '" + scriptPath + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    // Output is drained before pclose waits, so the shell cannot block on a full pipe, and it is
    // kept to explain a failure.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
}

// exFAT folds letters beyond ASCII as well ("Été" and "éTÉ" name one
// directory there), which fusefat cannot show: it takes no such names.
TEST(CaseIgnoringVolume, OtherSpellingAboveAsciiOnExfatDoesNothing)
{
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "mounting an exFAT image needs root and /dev/fuse";
    if (std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no private mount namespace can be made here (unshare -m fails)";
    // The single quotes keep the outer shell from expanding $0 and $MARV_VOLUME_DIR; the sh
    // started by the script expands them, with the probe's path as its $0.
    const std::string command = "unshare -m bash '" MARV_CASE_VOLUME_SCRIPT "' exfat sh -c "
                                "'exec \"$0\" case \"$MARV_VOLUME_DIR\"' '" MARV_FILELIST_PROBE "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    // Exit status 77 means the volume could not be mounted and skips the test; any other nonzero
    // status fails it below. WEXITSTATUS has meaning only after WIFEXITED holds.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot mount an exFAT volume here: " << output;
    EXPECT_EQ(status, 0) << output;
}

} // namespace
