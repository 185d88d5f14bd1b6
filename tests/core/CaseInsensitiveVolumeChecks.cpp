// Renames on a volume that ignores letter case, the one MARV_VOLUME_DIR
// names. CaseInsensitiveVolumeTest runs this program inside case_volume.sh.
#include "core/Exception.h"
#include "core/FileDescriptor.h"
#include "core/IoErrorTexts.h"
#include "core/RenameOperation.h"
#include "core/RenameRun.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace marv {
namespace {

std::string volumeDirectory()
{
    const char* dir = std::getenv("MARV_VOLUME_DIR");
    return dir ? dir : "";
}

class OnCaseInsensitiveVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (volumeDirectory().empty())
            GTEST_SKIP() << "runs only inside case_volume.sh, which sets MARV_VOLUME_DIR";
        dir.emplace(volumeDirectory());
        inside.emplace(dir->path());
    }
    void TearDown() override
    {
        inside.reset();
        dir.reset();
    }
    std::string contents() const { return test::describeDirectory(dir->path()); }

    std::optional<test::ScratchDirectory> dir;
    std::optional<test::CurrentDirectoryScope> inside;
};

TEST_F(OnCaseInsensitiveVolume, VolumeIgnoresCase)
{
    test::writeFile(dir->path() + "/probe", "p");
    ASSERT_EQ(test::readFile(dir->path() + "/PROBE"), "p") << "this volume tells case apart";
}

struct CaseOnlyCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;
    std::string listed;
    std::string newName;
    std::int32_t code;
    std::string after;
};

void PrintTo(const CaseOnlyCase& c, std::ostream* os) { *os << c.what; }

class CaseOnlyOnVolume : public OnCaseInsensitiveVolume,
                                  public ::testing::WithParamInterface<CaseOnlyCase> { };

TEST_P(CaseOnlyOnVolume, EndsWithExactlyTheNewBytes)
{
    const CaseOnlyCase& c = GetParam();
    for (const auto& [name, content] : c.before)
        test::writeFile(dir->path() + "/" + name, content);
    const RenameResult result = renameEntry(c.listed, c.newName);
    EXPECT_EQ(result.code, c.code) << ioErrorText(result.code) << " errno " << result.errnoValue;
    // No temporary name is left behind either way.
    EXPECT_EQ(contents(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, CaseOnlyOnVolume, ::testing::Values(
    CaseOnlyCase{"to lower", {{"README.TXT", "R"}}, "README.TXT", "readme.txt", 0, "readme.txt=R"},
    CaseOnlyCase{"to upper", {{"foo", "F"}}, "foo", "FOO", 0, "FOO=F"},
    CaseOnlyCase{"one letter", {{"Photo.jpg", "P"}}, "Photo.jpg", "photo.jpg", 0, "photo.jpg=P"},
    CaseOnlyCase{"utf8 around", {{"Caf\xC3\xA9.TXT", "C"}}, "Caf\xC3\xA9.TXT", "caf\xC3\xA9.txt", 0,
                 "caf\xC3\xA9.txt=C"},
    // Beyond A-Z: the volume answers "exists" and no entry is spelled like the new name.
    CaseOnlyCase{"utf8 beyond A-Z", {{"f\xC3\x84", "F"}}, "f\xC3\x84", "f\xC3\xA4", 0, "f\xC3\xA4=F"},
    CaseOnlyCase{"utf8 Greek", {{"\xCE\xA3.txt", "S"}}, "\xCE\xA3.txt", "\xCF\x83.txt", 0, "\xCF\x83.txt=S"},
    // The listed name finds the file, which already bears exactly the new
    // name (a name listed twice): the same file, so nothing is left to do.
    CaseOnlyCase{"already so spelled", {{"readme.txt", "R"}}, "README.TXT", "readme.txt", 0, "readme.txt=R"},
    // Found by folding, but under a third spelling: the listed name is gone.
    CaseOnlyCase{"third spelling", {{"Readme.txt", "R"}}, "README.TXT", "readme.txt", 2, "Readme.txt=R"},
    // Another file answers to the new name.
    CaseOnlyCase{"other file", {{"a.txt", "A"}, {"B.TXT", "B"}}, "a.txt", "b.txt", 183, "B.TXT=B a.txt=A"},
    CaseOnlyCase{"utf8 other file", {{"a", "A"}, {"\xC3\x84", "B"}}, "a", "\xC3\xA4", 183, "a=A \xC3\x84=B"},
    CaseOnlyCase{"other file spelled exactly", {{"a", "A"}, {"b", "B"}}, "A", "b", 183, "a=A b=B"},
    CaseOnlyCase{"plain rename", {{"a", "A"}}, "a", "b", 0, "b=A"},
    CaseOnlyCase{"plain, taken", {{"a", "A"}, {"b", "B"}}, "a", "b", 183, "a=A b=B"},
    CaseOnlyCase{"same bytes", {{"Foo", "F"}}, "Foo", "Foo", 0, "Foo=F"},
    CaseOnlyCase{"missing", {{"x", "X"}}, "foo", "FOO", 2, "x=X"}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Names these volumes cannot hold fail, and the file stays where it was
// (the FAT driver would lose a file whose rename it refuses).
TEST_F(OnCaseInsensitiveVolume, NamesTheVolumeRefusesLeaveTheFileAlone)
{
    test::writeFile(dir->path() + "/a", "A");
    const std::vector<std::string> refused{"a:b", "a*b", "a?b", "a\\b", "a|b", "a\"b", "a<b", "a\x01" "b",
                                           "caf\xE9", std::string(256, 'n')};
    for (const std::string& newName : refused) {
        const RenameResult result = renameEntry("a", newName);
        EXPECT_FALSE(result.ok()) << newName;
        EXPECT_EQ(contents(), "a=A") << newName << ": " << ioErrorText(result.code);
    }
}

TEST_F(OnCaseInsensitiveVolume, RunLowerCasesEveryName)
{
    for (const char* name : {"A.TXT", "B.Txt", "c.txt"})
        test::writeFile(dir->path() + "/" + name, name);
    int rereads = 0;
    renameRun(NameList::of({"A.TXT", "B.Txt", "c.txt"}), {"q", "q", LowerCase::On}, [&] { ++rereads; });
    EXPECT_EQ(rereads, 3);
    EXPECT_EQ(contents(), "a.txt=A.TXT b.txt=B.Txt c.txt=c.txt");
}

// A name listed twice (mask "*.jpg;*.JPG"): the first entry changes its case,
// the second finds the file under exactly its new name and succeeds too.
TEST_F(OnCaseInsensitiveVolume, RunTakesANameListedTwice)
{
    for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"})
        test::writeFile(dir->path() + "/" + name, name);
    renameRun(NameList::of({"IMG_1.JPG", "IMG_1.JPG", "IMG_2.JPG", "IMG_2.JPG"}), {"q", "q", LowerCase::On}, {});
    EXPECT_EQ(contents(), "img_1.jpg=IMG_1.JPG img_2.jpg=IMG_2.JPG");
}

TEST_F(OnCaseInsensitiveVolume, RunTakesANameListedTwiceBeyondAtoZutf8)
{
    test::writeFile(dir->path() + "/f\xC3\x84", "F");
    renameRun(NameList::of({"f\xC3\x84", "f\xC3\x84"}), {"\xC3\x84", "\xC3\xA4", LowerCase::Off}, {});
    EXPECT_EQ(contents(), "f\xC3\xA4=F");
}

// Another program holds a file open by a spelling the volume folds onto it.
// The FUSE library (libfuse's high-level API, under exfat-fuse and fusefat,
// neither mounted hard_remove) hides the open target of a rename: it renames
// that target to ".fuse_hidden..." first and removes it when the last holder
// closes it. A plain rename of README.TXT onto a held "readme.txt" would thus
// hide the file itself, fail with "File not found" and lose the file at the
// holder's close; through the temporary name, what is hidden is the empty
// placeholder. Each row lower-cases two files, so that the held one is
// renamed the way a batch renames once it knows the volume.
struct HeldSpelling {
    const char* what;
    const char* held;
};

void PrintTo(const HeldSpelling& h, std::ostream* os) { *os << h.what; }

class CaseChangeOfAHeldFile : public OnCaseInsensitiveVolume, public ::testing::WithParamInterface<HeldSpelling> {
protected:
    // The directory as contents() gives it, without what the FUSE library
    // hid, which `hidden` gets as name=content.
    std::string contentsBesideHidden(std::vector<std::string>& hidden) const
    {
        std::string shown;
        for (const std::string& name : test::listDirectory(dir->path())) {
            const std::string entry = name + "=" + test::readFile(dir->path() + "/" + name).value_or("?");
            if (name.rfind(".fuse_hidden", 0) == 0) {
                hidden.push_back(entry);
                continue;
            }
            shown += (shown.empty() ? "" : " ") + entry;
        }
        return shown;
    }
};

TEST_P(CaseChangeOfAHeldFile, KeepsTheFile)
{
    test::writeFile(dir->path() + "/A.TXT", "A");
    test::writeFile(dir->path() + "/README.TXT", "R");
    const FileDescriptor held(::open(GetParam().held, O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held.valid()) << GetParam().held;
    renameRun(NameList::of({"A.TXT", "README.TXT"}), {"q", "q", LowerCase::On}, {});
    std::vector<std::string> hidden;
    EXPECT_EQ(contentsBesideHidden(hidden), "a.txt=A readme.txt=R");
    // At most the placeholder, hidden while the holder has it open: empty.
    for (const std::string& entry : hidden)
        EXPECT_EQ(entry.substr(entry.find('=')), "=") << entry;
}

INSTANTIATE_TEST_SUITE_P(Table, CaseChangeOfAHeldFile,
                         ::testing::Values(HeldSpelling{"by_the_new_spelling", "readme.txt"},
                                           HeldSpelling{"by_the_listed_spelling", "README.TXT"},
                                           HeldSpelling{"by_a_third_spelling", "ReadMe.txt"}),
                         [](const auto& info) { return std::string(info.param.what); });

// Lower-casing a folder reads it once for the whole batch, and once more to
// see that the volume keeps the spelling asked for: not twice per name.
TEST_F(OnCaseInsensitiveVolume, LowerCasingReadsTheDirectoryTwiceInAll)
{
    if (!test::onPath("strace"))
        GTEST_SKIP() << "strace is not installed";
    std::vector<std::string> command{"strace", "-f", "-qq", "-e", "trace=openat", "-o", dir->path() + ".trace",
                                     MARV_RENAME_TOOL, "--lower", dir->path(), "q", "q"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "IMG_" + std::to_string(100 + i) + ".JPG";
        test::writeFile(dir->path() + "/" + name, "x");
        command.push_back(name);
    }
    const test::ProcessResult result = test::runProcess(command, test::tracedChildEnvironment());
    EXPECT_EQ(result.output, "ok rereads=40\n");
    const std::optional<std::string> trace = test::readFile(dir->path() + ".trace");
    ::unlink((dir->path() + ".trace").c_str());
    ASSERT_TRUE(trace);
    std::size_t directoryReads = 0;
    for (std::size_t at = trace->find("O_DIRECTORY"); at != std::string::npos; at = trace->find("O_DIRECTORY", at + 1))
        ++directoryReads;
    EXPECT_EQ(directoryReads, 2u) << *trace;
}

TEST_F(OnCaseInsensitiveVolume, FailedStepIsUndone)
{
    if (!test::onPath("strace"))
        GTEST_SKIP() << "strace is not installed";
    test::writeFile(dir->path() + "/README.TXT", "R");
    // The fallback's plain renames are the first step (to the temporary name),
    // the second (to the new name) and the undo.
    struct Injection {
        const char* rule;
        const char* outcome;
    };
    for (const Injection& injection : {Injection{"renameat:error=EIO:when=2", "error code=1117 rereads=0 text=I/O error 1117."},
                                       Injection{"renameat:error=ENOSPC:when=1", "error code=112 rereads=0 text=I/O error 112."}}) {
        const test::ProcessResult result = test::runProcess(
            {"strace", "-f", "-qq", "-o", "/dev/null", "-e", std::string("inject=") + injection.rule, MARV_RENAME_TOOL,
             "--lower", dir->path(), "q", "q", "README.TXT"},
            test::tracedChildEnvironment());
        EXPECT_EQ(result.output, std::string(injection.outcome) + "\n") << injection.rule;
        EXPECT_EQ(contents(), "README.TXT=R") << injection.rule;
    }
}

// The file has its new name once the second step is done; the read of the
// directory that checks the spelling the volume kept cannot then make the
// rename a failure when it cannot be made (too many open files).
TEST_F(OnCaseInsensitiveVolume, CheckThatCannotBeMadeLeavesTheRenameDone)
{
    if (!test::onPath("strace"))
        GTEST_SKIP() << "strace is not installed";
    test::writeFile(dir->path() + "/README.TXT", "R");
    // The first read of the directory (its entries, then its end) decides
    // the way; the check is the third.
    const test::ProcessResult result = test::runProcess(
        {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=getdents64:error=EMFILE:when=3", MARV_RENAME_TOOL,
         "--lower", dir->path(), "q", "q", "README.TXT"},
        test::tracedChildEnvironment());
    EXPECT_EQ(result.output.substr(0, 2), "ok") << result.output;
    EXPECT_EQ(contents(), "readme.txt=R");
}

} // namespace
} // namespace marv
