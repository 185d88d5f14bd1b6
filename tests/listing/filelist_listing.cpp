// What the file list holds: the kinds of entry it takes, the mask list's
// parts, the order, the bytes of the names and the busy signal.
#include "filelist_fixture.h"

#include "listing/DirectoryPass.h"
#include "listing/EntryKind.h"
#include "listing/FileList.h"
#include "listing/Listing.h"
#include "listing/MaskList.h"
#include "listing/SortTogether.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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
    Names subdirectories;
    while (const dirent* entry = ::readdir(stream)) {
        const marv::EntryKind byType = marv::entryKindOf(fd, entry->d_name, entry->d_type);
        const marv::EntryKind byLookUp = marv::entryKindOf(fd, entry->d_name, DT_UNKNOWN);
        EXPECT_EQ(byType, byLookUp) << entry->d_name;
        if (entry->d_name[0] == '.')
            continue;
        if (byLookUp == marv::EntryKind::File)
            listed.emplace_back(entry->d_name);
        else if (byLookUp == marv::EntryKind::Subdirectory)
            subdirectories.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    EXPECT_EQ(marv::test::sortedBytes(listed),
              marv::test::sortedBytes({ "B.TXT", "a.txt", "c.doc", "d.Doc", "dangling.txt", "e", "f.tar.gz",
                                        "link.txt", "loop.txt", "readonly.txt" }));
    EXPECT_EQ(marv::test::sortedBytes(subdirectories), marv::test::sortedBytes({ "dirlink.txt", "rootlink.txt", "sub.txt" }));
    EXPECT_EQ(marv::entryKindOf(fd, "vanished", DT_UNKNOWN), marv::EntryKind::Neither);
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

// The command line's listing keeps each entry's inode number beside it
// through the sort: the same list as the names alone, every number that of
// the file the entry names. Enough files, stored against the list's order,
// for the sort to partition and not only insert.
struct InodeCase {
    const char* what;
    std::size_t files;
    const char* maskList;
};

void PrintTo(const InodeCase& c, std::ostream* out) { *out << c.what; }

class ListedInodes : public testing::TestWithParam<InodeCase> { };

TEST_P(ListedInodes, StayWithTheirNamesInListOrder)
{
    const InodeCase& c = GetParam();
    ScratchDirectory dir;
    Names stored;
    for (std::size_t i = c.files; i-- > 0;)
        stored.push_back((i % 3 == 0 ? "Z" : "a") + std::to_string(i * 7919 % 1000) + (i % 2 ? ".jpg" : ".JPG"));
    dir.files(stored);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const Names parts = marv::splitMaskList(c.maskList);
    marv::NameList listed;
    std::vector<std::uint64_t> inodes { 1, 2, 3 }; // replaced, not added to
    marv::listCurrentDirectoryInto(listed, inodes, parts);
    marv::NameList alone;
    marv::listCurrentDirectoryInto(alone, parts);
    EXPECT_EQ(listed.toStrings(), alone.toStrings());
    ASSERT_EQ(inodes.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        struct stat info {};
        ASSERT_EQ(::lstat(listed.c_str(i), &info), 0) << listed[i];
        EXPECT_EQ(inodes[i], std::uint64_t(info.st_ino)) << listed[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Listings, ListedInodes, testing::Values(
    InodeCase { "a few", 5, "*" },
    InodeCase { "many", 600, "*" },
    InodeCase { "many, some chosen", 600, "a*" },
    InodeCase { "many, some standing twice", 600, "*;Z*" },
    InodeCase { "none chosen", 600, "b*" }));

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

namespace {

std::string repeatedParts(const std::string& part, std::size_t times)
{
    std::string list = part;
    for (std::size_t i = 1; i < times; ++i)
        list += ";" + part;
    return list;
}

struct LimitCase {
    const char* what;
    std::size_t files;       // named n000, n001, ...: four bytes each
    std::size_t parts;       // "*" parts of the mask list
    marv::ListLimit limit;
    std::size_t kept;        // entries the list ends with
    bool full;               // whether the listing raises EOutOfResources
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.what; }

class ListLimits : public testing::TestWithParam<LimitCase> { };

// Runs `listing` into a packed list that holds a name from before, and
// gives its entries as strings, also when it raises.
template <class Listing>
void throughPacked(Names& entries, Listing&& listing)
{
    marv::NameList packed = marv::NameList::of({ "left over from before" });
    try {
        listing(packed);
    } catch (...) {
        entries = packed.toStrings();
        throw;
    }
    entries = packed.toStrings();
}

// What the list takes stays in it, sorted, each name as often as the parts
// it matched allowed until the list was full; the busy signal goes off.
TEST_P(ListLimits, AFullListKeepsWhatItTook)
{
    const LimitCase& c = GetParam();
    ScratchDirectory dir;
    Names names;
    for (std::size_t i = 0; i < c.files; ++i) {
        const std::string number = std::to_string(i);
        names.push_back("n" + std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number);
    }
    dir.files(names);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const Names parts = marv::splitMaskList(repeatedParts("*", c.parts));
    // Every way to the list: read packed with the inode numbers (the command
    // line's batch), read packed (a re-read of the window's list, the dry
    // run), and chosen from the names of a directory pass (a change of
    // directory), which keeps their bytes.
    using Busy = std::function<void(bool)>;
    const struct {
        const char* way;
        std::function<void(Names&, const Busy&)> list;
    } ways[] = {
        { "read packed with inode numbers", [&](Names& entries, const Busy& busy) {
             throughPacked(entries, [&](marv::NameList& packed) {
                 std::vector<std::uint64_t> inodes { 7 };
                 try {
                     marv::listCurrentDirectoryInto(packed, inodes, parts, busy, c.limit);
                 } catch (...) {
                     EXPECT_EQ(inodes.size(), packed.size());
                     throw;
                 }
                 EXPECT_EQ(inodes.size(), packed.size());
             });
         } },
        { "read packed", [&](Names& entries, const Busy& busy) {
             throughPacked(entries, [&](marv::NameList& packed) {
                 marv::listCurrentDirectoryInto(packed, parts, busy, c.limit);
             });
         } },
        { "chosen from a pass", [&](Names& entries, const Busy& busy) {
             throughPacked(entries, [&](marv::NameList& packed) {
                 marv::listNamesInto(packed, parts, marv::readDirectoryPass(dir.path()).files, busy, c.limit);
             });
         } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        std::vector<bool> signals;
        Names entries { "left over from before" };
        bool raised = false;
        try {
            way.list(entries, [&](bool on) { signals.push_back(on); });
        } catch (const marv::EOutOfResources& error) {
            raised = true;
            EXPECT_STREQ(error.what(), "Unable to insert a line");
        }
        EXPECT_EQ(raised, c.full);
        EXPECT_EQ(entries.size(), c.kept);
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), marv::listOrderLess));
        std::map<std::string, std::size_t> times;
        for (const std::string& entry : entries)
            ++times[entry];
        std::size_t standingFewer = 0;
        for (const auto& [name, count] : times) {
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
            EXPECT_LE(count, c.parts) << name;
            standingFewer += count < c.parts ? 1 : 0;
        }
        EXPECT_LE(standingFewer, 1u) << "only the name the list filled up on may stand fewer times";
        if (c.kept >= marv::kBusyFromCount)
            EXPECT_EQ(signals, (std::vector<bool> { true, false }));
        else
            EXPECT_TRUE(signals.empty());
    }
}

marv::ListLimit limitOf(std::size_t entries, std::size_t nameBytes)
{
    marv::ListLimit limit;
    limit.entries = entries;
    limit.nameBytes = nameBytes;
    return limit;
}

INSTANTIATE_TEST_SUITE_P(Small, ListLimits, testing::Values(
    LimitCase { "room to spare", 4, 1, limitOf(10, 100), 4, false },
    LimitCase { "exactly full by entries", 4, 1, limitOf(4, 100), 4, false },
    LimitCase { "one entry too many", 4, 1, limitOf(3, 100), 3, true },
    LimitCase { "exactly full by bytes", 4, 1, limitOf(10, 16), 4, false },
    LimitCase { "one name's bytes too many", 4, 1, limitOf(10, 15), 3, true },
    LimitCase { "repeated parts, full within a name", 4, 3, limitOf(10, 1000), 10, true },
    LimitCase { "repeated parts, full by bytes", 4, 3, limitOf(100, 22), 5, true },
    LimitCase { "repeated parts, exactly full", 4, 3, limitOf(12, 48), 12, false },
    LimitCase { "full after the busy signal", 300, 2, limitOf(250, 100000), 250, true },
    LimitCase { "nothing fits", 4, 2, limitOf(0, 100), 0, true }));

// The list's own limit: 32,769 "*" parts over 256 files ask for 8,388,864
// entries, 256 more than the list takes. The file list keeps the 8,388,608
// it took, shows them, and raises; the next mask list lists as usual.
TEST(ListLimit, TheFileListKeepsAFullListAndRaises)
{
    ScratchDirectory dir;
    for (int i = 0; i < 256; ++i)
        dir.file("f" + std::to_string(1000 + i));
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    FileList list;
    int changes = 0;
    std::vector<bool> signals;
    list.entriesChanged = [&] { ++changes; };
    list.busyChanged = [&](bool on) { signals.push_back(on); };
    const std::string maskList = repeatedParts("*", 32769);
    EXPECT_THROW(list.setMask(maskList), marv::EOutOfResources);
    EXPECT_EQ(list.mask(), maskList);
    EXPECT_EQ(std::size_t(list.count()), marv::ListLimit{}.entries);
    EXPECT_EQ(list.entry(0), list.entry(32768)) << "each name stands once for every part";
    const std::vector<std::string> entries = list.entries();
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), marv::listOrderLess));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(signals, (std::vector<bool> { true, false }));
    EXPECT_EQ(processDirectory(), list.directory());

    list.setMask("*.*");
    EXPECT_EQ(list.count(), 256);
}

// Memory that runs out before the limit fills the list just the same: in a
// child with a small address space the entries of long names cannot all be
// had, and the listing raises EOutOfResources with those it got, sorted. The
// command line's packed form makes no string per entry, so it is left less
// room; what it keeps has one inode number per entry.
TEST(ListLimit, MemoryThatRunsOutFillsTheList)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    ScratchDirectory dir;
    for (int i = 0; i < 256; ++i)
        dir.file(std::to_string(1000 + i) + std::string(200, 'x'));
    // A million entries of 204-byte names: far from the list's limit, and
    // beyond the memory left.
    const Names parts = marv::splitMaskList(repeatedParts("*", 4000));
    const std::size_t asked = 256u * 4000u;
    const auto sortedAndShort = [&](const Names& entries) {
        if (entries.empty() || entries.size() >= asked)
            return 13;
        return std::is_sorted(entries.begin(), entries.end(), marv::listOrderLess) ? 0 : 14;
    };
    const struct {
        const char* form;
        rlim_t room; // address space beyond what the child has mapped
        std::function<int()> list;
    } forms[] = {
        { "packed", rlim_t(3) << 20, [&] {
             marv::NameList packed;
             try {
                 marv::listCurrentDirectoryInto(packed, parts);
             } catch (const marv::EOutOfResources&) {
                 // Everything or nothing may have been placed here; not more than asked.
                 return packed.empty() ? 0 : sortedAndShort(packed.toStrings());
             }
             return 12;
         } },
        { "packed, with inode numbers", rlim_t(6) << 20, [&] {
             marv::NameList packed;
             std::vector<std::uint64_t> inodes;
             try {
                 marv::listCurrentDirectoryInto(packed, inodes, parts);
             } catch (const marv::EOutOfResources&) {
                 if (packed.size() != inodes.size())
                     return 16;
                 // Everything or nothing may have been placed here; not more than asked.
                 return packed.empty() ? 0 : sortedAndShort(packed.toStrings());
             }
             return 12;
         } },
    };
    for (const auto& form : forms) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 0;
            try {
                if (::chdir(dir.path().c_str()) != 0)
                    ::_exit(10);
                long pages = 0;
                if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                    if (std::fscanf(statm, "%ld", &pages) != 1)
                        pages = 0;
                    std::fclose(statm);
                }
                const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + form.room;
                const rlimit limit { room, room };
                if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
                    ::_exit(11);
                code = form.list();
            } catch (const std::bad_alloc&) {
                code = 15;
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << form.form;
        EXPECT_EQ(WEXITSTATUS(status), 0) << form.form << ": 10 chdir, 11 setrlimit, 12 no failure, 13 entries "
                                             "lost, 14 unsorted, 15 bad_alloc escaped, 16 inode numbers not one "
                                             "per entry";
    }
}

// The command line sorts its names' positions and their inode numbers as one
// (listing/SortTogether.h): every key in order, each payload still beside
// its key, in lists of every shape the listing hands it.
TEST(SortTogether, MovesEachPayloadWithItsKey)
{
    std::vector<std::uint32_t> shuffled(5000);
    for (std::size_t i = 0; i < shuffled.size(); ++i)
        shuffled[i] = std::uint32_t(i * 7919 % shuffled.size());
    std::vector<std::uint32_t> repeating(3000);
    for (std::size_t i = 0; i < repeating.size(); ++i)
        repeating[i] = std::uint32_t(i * 31 % 17);
    std::vector<std::uint32_t> ascending(100), descending(100);
    for (std::uint32_t i = 0; i < 100; ++i) {
        ascending[i] = i;
        descending[i] = 100 - i;
    }
    const struct {
        const char* what;
        std::vector<std::uint32_t> keys;
    } cases[] = {
        { "empty", {} },
        { "one", { 7 } },
        { "two out of order", { 9, 3 } },
        { "sorted already", ascending },
        { "the other way round", descending },
        { "shuffled", shuffled },
        { "equal keys", repeating },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> keys = c.keys;
        std::vector<std::uint64_t> payloads(keys.size());
        std::vector<std::pair<std::uint32_t, std::uint64_t>> expected;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            payloads[i] = (std::uint64_t(keys[i]) << 32) | i; // tells its key and where it came from
            expected.emplace_back(keys[i], payloads[i]);
        }
        marv::sortTogether(keys, payloads, [](std::uint32_t left, std::uint32_t right) { return left < right; });
        ASSERT_EQ(payloads.size(), keys.size());
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        std::vector<std::pair<std::uint32_t, std::uint64_t>> together;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(payloads[i] >> 32, keys[i]) << "at " << i;
            together.emplace_back(keys[i], payloads[i]);
        }
        std::sort(expected.begin(), expected.end());
        std::sort(together.begin(), together.end());
        EXPECT_EQ(together, expected); // every element once: none lost, none doubled
    }
}

// Ten thousand "*" parts over two thousand files once took a gigabyte; the
// parts are matched once as one group, and the list stops at its limit.
TEST(ListLimit, ManyEqualPartsCostOneMatchEach)
{
    ScratchDirectory dir;
    dir.files({ "a.txt", "b.txt", "c.doc" });
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    marv::NameList listed;
    marv::listCurrentDirectoryInto(listed, marv::splitMaskList(repeatedParts("*.TXT", 3) + ";x;;*.doc;x"));
    EXPECT_EQ(listed.toStrings(), (Names { "a.txt", "a.txt", "a.txt", "b.txt", "b.txt", "b.txt", "c.doc" }));
}

} // namespace
