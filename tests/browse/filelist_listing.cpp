// What the file list holds: the kinds of entry it takes, the mask list's
// parts, the order, the bytes of the names and the busy signal.
#include "filelist_fixture.h"

#include "browse/FileList.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using marv::FileList;
using marv::test::processDirectory;
using marv::test::ScratchDirectory;
using Names = std::vector<std::string>;

namespace {

// Every kind of entry a directory can hold, most of them matching "*.txt".
class MixedDirectory : public testing::Test {
protected:
    void SetUp() override
    {
        dir.files({ "a.txt", "B.TXT", "c.doc", "d.Doc", "e", "f.tar.gz", ".hidden.txt", ".profile" });
        dir.file("readonly.txt", 0444);
        dir.directory("sub.txt");
        dir.directory(".git");
        dir.symlink("a.txt", "link.txt");
        dir.symlink("sub.txt", "dirlink.txt");
        dir.symlink("nowhere", "dangling.txt");
        dir.symlink("loop.txt", "loop.txt");
        dir.symlink("/", "rootlink.txt");
        dir.fifo("pipe.txt");
        dir.socket("sock.txt");
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    }

    Names listWith(const std::string& maskList)
    {
        FileList list;
        list.setMask(maskList);
        list.reread();
        EXPECT_EQ(processDirectory(), list.directory());
        return list.entries();
    }

    ScratchDirectory dir;
};

const Names txtNames { "a.txt", "B.TXT", "dangling.txt", "link.txt", "loop.txt", "readonly.txt" };

struct MaskCase {
    std::string maskList;
    Names entries;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << "mask list \"" << c.maskList << '"'; }

class MaskLists : public MixedDirectory, public testing::WithParamInterface<MaskCase> { };

TEST_P(MaskLists, ListExactlyTheMatchingFilesAndLinks)
{
    EXPECT_EQ(listWith(GetParam().maskList), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Parts, MaskLists, testing::Values(
    MaskCase { "", {} },
    MaskCase { ";", {} },
    MaskCase { "*.*", { "a.txt", "B.TXT", "c.doc", "d.Doc", "dangling.txt", "e", "f.tar.gz", "link.txt",
                        "loop.txt", "readonly.txt" } },
    MaskCase { "*.txt", txtNames },
    MaskCase { "*.TXT", txtNames },
    MaskCase { "*.txt;", txtNames },
    MaskCase { ";*.txt", txtNames },
    MaskCase { ";;*.txt;;", txtNames },
    MaskCase { "*.txt;*.doc", { "a.txt", "B.TXT", "c.doc", "d.Doc", "dangling.txt", "link.txt", "loop.txt",
                                "readonly.txt" } },
    MaskCase { "*.txt;*.txt", { "a.txt", "a.txt", "B.TXT", "B.TXT", "dangling.txt", "dangling.txt", "link.txt",
                                "link.txt", "loop.txt", "loop.txt", "readonly.txt", "readonly.txt" } },
    MaskCase { "a.*;*.txt", { "a.txt", "a.txt", "B.TXT", "dangling.txt", "link.txt", "loop.txt",
                              "readonly.txt" } },
    MaskCase { "e.*", { "e" } },
    MaskCase { "?.txt", { "a.txt", "B.TXT" } },
    MaskCase { "*.gz", { "f.tar.gz" } },
    MaskCase { " *.txt", {} },
    MaskCase { "*.txt ", {} },
    MaskCase { "sub.txt/*;../*", {} },
    MaskCase { ".*", {} },
    MaskCase { "sub.txt;pipe.txt;sock.txt;dirlink.txt;rootlink.txt;.hidden.txt", {} }));

TEST_F(MixedDirectory, DeviceNodesAreLeftOut)
{
    if (::mknod((dir / "null.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod needs CAP_MKNOD, which this process lacks";
    EXPECT_EQ(listWith("*.txt"), txtNames);
}

// Where a file system reports no type in its directory entries, the
// look-up must reach the same verdict for every kind of entry.
TEST_F(MixedDirectory, UnknownEntryTypesAreLookedUp)
{
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    DIR* stream = ::fdopendir(fd);
    ASSERT_NE(stream, nullptr);
    Names listed;
    while (const dirent* entry = ::readdir(stream)) {
        const bool byType = marv::isListedEntryType(fd, entry->d_name, entry->d_type);
        const bool byLookUp = marv::isListedEntryType(fd, entry->d_name, DT_UNKNOWN);
        EXPECT_EQ(byType, byLookUp) << entry->d_name;
        if (byLookUp && entry->d_name[0] != '.')
            listed.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    EXPECT_EQ(marv::test::sortedBytes(listed),
              marv::test::sortedBytes({ "B.TXT", "a.txt", "c.doc", "d.Doc", "dangling.txt", "e", "f.tar.gz",
                                        "link.txt", "loop.txt", "readonly.txt" }));
    EXPECT_FALSE(marv::isListedEntryType(fd, "vanished", DT_UNKNOWN));
}

struct OrderCase {
    const char* what;
    Names stored;
    Names listed;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.what; }

class Order : public testing::TestWithParam<OrderCase> { };

TEST_P(Order, FoldsAToZAndBreaksTiesByBytes)
{
    ScratchDirectory dir;
    dir.files(GetParam().stored);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    FileList list;
    list.reread();
    EXPECT_EQ(list.entries(), GetParam().listed);
    // Every re-read of the same directory gives the same order.
    list.reread();
    EXPECT_EQ(list.entries(), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Names, Order, testing::Values(
    OrderCase { "stored case shows, order ignores it", { "b.txt", "A.txt", "C.TXT" }, { "A.txt", "b.txt", "C.TXT" } },
    OrderCase { "names equal but for case, by bytes", { "abc", "ABC", "Abc", "aBc" }, { "ABC", "Abc", "aBc", "abc" } },
    OrderCase { "letters fold down, after [ \\ ] ^ _ `", { "Ab", "_x", "^y", "`z", "[w" },
                { "[w", "^y", "_x", "`z", "Ab" } },
    OrderCase { "shorter prefix first", { "ab", "A", "a.b", "AB.C" }, { "A", "a.b", "ab", "AB.C" } },
    OrderCase { "bytes above 127 unfolded, after ASCII",
                { "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", "zz", "caf\xe9", "CAF\xc9" },
                { "CAF\xc9", "caf\xe9", "zz", "\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9" } }));

TEST(NamesAsBytes, InvalidUtf8NamesAreListedAndMatchedExactly)
{
    ScratchDirectory dir;
    const Names stored { "caf\xe9.txt", "\xff\xfe.TXT", "tab\there.txt", "new\nline.txt", "ok.txt" };
    dir.files(stored);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    FileList list;
    list.setMask("*.txt");
    EXPECT_EQ(list.entries(), (Names { "caf\xe9.txt", "new\nline.txt", "ok.txt", "tab\there.txt", "\xff\xfe.TXT" }));
    list.setMask("CAF?.TXT;??.txt");
    EXPECT_EQ(list.entries(), (Names { "caf\xe9.txt", "ok.txt", "\xff\xfe.TXT" }));
}

// French and German names: "?" is one character, and letters above ASCII
// match in either case, so none of them drops out of the batch.
TEST(NamesAsCharacters, AccentedNamesAreListedByTheirCharacters)
{
    ScratchDirectory dir;
    const std::string e = "\xc3\xa9", E = "\xc3\x89", ae = "\xc3\xa4", AE = "\xc3\x84";
    dir.files({ "e.txt", e + ".txt", e + "t" + e + ".txt", E + "T" + E + ".TXT", "ete.txt", AE + "rger.doc",
                "caf\xe9.txt", "caf" + e + ".txt" });
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    FileList list;
    list.setMask("?.txt");
    EXPECT_EQ(list.entries(), (Names { "e.txt", e + ".txt" }));
    list.setMask(E + "*");
    EXPECT_EQ(list.entries(), (Names { E + "T" + E + ".TXT", e + ".txt", e + "t" + e + ".txt" }));
    list.setMask("*" + ae + "RGER.*");
    EXPECT_EQ(list.entries(), (Names { AE + "rger.doc" }));
    list.setMask("CAF?.TXT");
    EXPECT_EQ(list.entries(), (Names { "caf" + e + ".txt", "caf\xe9.txt" }));
    list.setMask("caf\xe9.*"); // a mask that does not decode takes only its own bytes
    EXPECT_EQ(list.entries(), (Names { "caf\xe9.txt" }));
}

TEST(MaskChange, OnlyADifferentTextReReads)
{
    ScratchDirectory dir;
    dir.files({ "one.txt", "Two.TXT", "three.doc" });
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    FileList list;
    int changes = 0;
    list.entriesChanged = [&] { ++changes; };
    list.reread();
    ASSERT_EQ(changes, 1);

    list.setMask("*.*"); // the mask list it already has
    EXPECT_EQ(changes, 1);
    list.setMask("*.txt");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.entries(), (Names { "one.txt", "Two.TXT" }));

    dir.file("four.txt"); // only a re-read can show it
    list.setMask("*.txt");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.count(), 2);
    list.setMask("*.TXT"); // differs in case: a re-read, the same kind of names
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(list.mask(), "*.TXT");
    EXPECT_EQ(list.entries(), (Names { "four.txt", "one.txt", "Two.TXT" }));
    EXPECT_EQ(processDirectory(), list.directory());
}

struct BusyCase {
    int matching;
    int others;
    std::string maskList;
    std::vector<bool> signals;
};

void PrintTo(const BusyCase& c, std::ostream* out)
{
    *out << c.matching << " matching entries under \"" << c.maskList << '"';
}

class Busy : public testing::TestWithParam<BusyCase> { };

// The busy signal comes on with the entry that takes position 100 and goes
// off at the end; a list of 100 entries never shows it.
TEST_P(Busy, ComesOnFromPosition100)
{
    ScratchDirectory dir;
    for (int i = 0; i < GetParam().matching; ++i)
        dir.file("f" + std::to_string(i) + ".jpg");
    for (int i = 0; i < GetParam().others; ++i)
        dir.file("o" + std::to_string(i) + ".png");
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    FileList list;
    std::vector<bool> signals;
    int countWhenOn = -1;
    list.busyChanged = [&](bool on) {
        signals.push_back(on);
        if (on)
            countWhenOn = list.count();
    };
    list.setMask(GetParam().maskList);
    EXPECT_EQ(signals, GetParam().signals);
    if (!signals.empty()) {
        EXPECT_NE(countWhenOn, list.count()) << "the signal came on only after the listing";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Busy, testing::Values(
    BusyCase { 100, 50, "*.jpg", {} },
    BusyCase { 101, 0, "*.jpg", { true, false } },
    BusyCase { 50, 0, "*.jpg;*.JPG", {} },
    BusyCase { 51, 0, "*.jpg;*.JPG", { true, false } },
    BusyCase { 3000, 0, "*.jpg", { true, false } },
    BusyCase { 150, 0, "", {} }));

// Enterable but not readable: entering works, listing fails. The failure is
// reported, and the list no longer shows names it could not read again.
TEST(ListingFailure, RaisesAndEmptiesTheList)
{
    const std::string outcome = marv::test::runUnprivileged([]() -> std::string {
        ScratchDirectory dir;
        for (int i = 0; i < 150; ++i)
            dir.file(std::to_string(i));
        if (::chdir(dir.path().c_str()) != 0)
            return "cannot enter the scratch directory";
        FileList list;
        std::vector<bool> signals;
        list.busyChanged = [&](bool on) { signals.push_back(on); };
        list.reread();
        if (signals != std::vector<bool> { true, false })
            return "no busy signal for 150 entries";
        ::chmod(dir.path().c_str(), 0300);
        int changes = 0;
        list.entriesChanged = [&] { ++changes; };
        try {
            list.reread();
            return "listing an unreadable directory succeeded";
        } catch (const marv::EInOutError& error) {
            if (error.code() != marv::messageCodeFromErrno(EACCES))
                return "unexpected code " + std::to_string(error.code());
        }
        if (list.count() != 0 || changes != 1)
            return "names stayed listed after a failed listing";
        if (signals != std::vector<bool> { true, false })
            return "busy signal out of step";
        return processDirectory() == list.directory() ? "" : "current directory moved";
    });
    EXPECT_EQ(outcome, "");
}

} // namespace

namespace {

// A directory that fails to read after the busy signal came on: strace fails
// every getdents64 from the second on, once the first has returned all 150
// names.
TEST(Busy, GoesOffWhenTheListingFailsHalfway)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    ScratchDirectory dir;
    for (int i = 0; i < 150; ++i)
        dir.file("n" + std::to_string(i));
    // LeakSanitizer cannot run under ptrace; the rest of the sanitizers can.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string command = "ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0' strace -f -qq -o /dev/null -e trace=getdents64 -e inject=getdents64:error=EIO:when=2+ '"
        MARV_FILELIST_PROBE "' busy-failure '" + dir.path() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << output;
}

} // namespace
