#include "core/IoErrorTexts.h"
#include "core/RenameOperation.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace marv {
namespace {

using namespace std::string_literals;

class RenameEntry : public ::testing::Test {
protected:
    test::ScratchDirectory dir;
    test::CurrentDirectoryScope inside{dir.path()};

    void file(const std::string& name, const std::string& content) { test::writeFile(dir / name, content); }
    std::string contents() const { return test::describeDirectory(dir.path()); }
};

// Names that would leave the directory or name no file fail with
// "Invalid filename" before any system call: the listed file here does not
// even exist, and the answer is still code 3, not "File not found".
TEST_F(RenameEntry, RefusesInvalidNamesBeforeTouchingTheDisk)
{
    file("a", "A");
    test::writeFile(dir / "..x", "X");
    for (const std::string& newName : {""s, "."s, ".."s, "sub/a"s, "../a"s, "/tmp/a"s, "a/"s, "x\0y"s}) {
        for (const std::string& listed : {"missing"s, "a"s}) {
            const RenameResult result = renameEntry(listed, newName);
            EXPECT_EQ(result.code, ErrorCode::PathNotFound) << listed << " -> " << newName;
            EXPECT_EQ(result.errnoValue, 0);
        }
    }
    for (const std::string& listed : {""s, "."s, ".."s, "../a"s, "a\0b"s})
        EXPECT_EQ(renameEntry(listed, "b").code, ErrorCode::PathNotFound);
    EXPECT_EQ(contents(), "..x=X a=A");
}

struct OutcomeCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before; // name, content
    std::string listed;
    std::string newName;
    std::int32_t code;
    std::string after;
};

class RenameOutcome : public RenameEntry, public ::testing::WithParamInterface<OutcomeCase> { };

TEST_P(RenameOutcome, LeavesTheDirectoryAsExpected)
{
    const OutcomeCase& c = GetParam();
    for (const auto& [name, content] : c.before)
        file(name, content);
    const RenameResult result = renameEntry(c.listed, c.newName);
    EXPECT_EQ(result.code, c.code) << ioErrorText(result.code);
    EXPECT_EQ(result.ok(), c.code == 0);
    EXPECT_EQ(contents(), c.after);
}

INSTANTIATE_TEST_SUITE_P(CaseSensitiveVolume, RenameOutcome, ::testing::Values(
    OutcomeCase{"plain", {{"a", "A"}}, "a", "b", 0, "b=A"},
    OutcomeCase{"taken", {{"a", "A"}, {"b", "B"}}, "a", "b", 183, "a=A b=B"},
    OutcomeCase{"missing", {{"b", "B"}}, "a", "c", 2, "b=B"},
    OutcomeCase{"missing onto taken", {{"b", "B"}}, "a", "b", 2, "b=B"},
    OutcomeCase{"same bytes", {{"a", "A"}}, "a", "a", 0, "a=A"},
    OutcomeCase{"same bytes, gone", {{"b", "B"}}, "a", "a", 2, "b=B"},
    OutcomeCase{"case only", {{"README.TXT", "R"}}, "README.TXT", "readme.txt", 0, "readme.txt=R"},
    OutcomeCase{"case only, other file", {{"Foo", "1"}, {"foo", "2"}}, "Foo", "foo", 183, "Foo=1 foo=2"},
    OutcomeCase{"case only, gone", {{"foo", "2"}}, "Foo", "foo", 2, "foo=2"},
    OutcomeCase{"high bytes", {{"caf\xE9.TXT", "C"}}, "caf\xE9.TXT", "caf\xC9.txt", 0, "caf\xC9.txt=C"},
    OutcomeCase{"too long", {{"a", "A"}}, "a", std::string(256, 'n'), 206, "a=A"},
    OutcomeCase{"hidden target", {{"a", "A"}, {".a", "H"}}, "a", ".a", 183, ".a=H a=A"}));

TEST_F(RenameEntry, NeverReplacesADirectoryOrALink)
{
    file("a", "A");
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "l").c_str()), 0);
    EXPECT_EQ(renameEntry("a", "d").code, 183);
    EXPECT_EQ(renameEntry("a", "l").code, 183); // a dangling link is taken too
    EXPECT_EQ(test::listDirectory(dir.path()), (std::vector<std::string>{"a", "d", "l"}));
    // The same-bytes check looks at the link itself, not where it points.
    EXPECT_TRUE(renameEntry("l", "l").ok());
}

// The temporary name of a change of letter case is shown by the file list
// (no leading dot, the extension kept, so "*.JPG" finds it too), tells what
// the file was, and fits in 255 bytes without splitting a UTF-8 character.
TEST(TemporaryName, IsVisibleTellsTheFileAndFits)
{
    struct Case {
        std::string listed;
        std::string expected;
    };
    const std::string longStem(250, 'x');
    const std::string longUtf8 = std::string(234, 'x') + "\xc3\xa9\xc3\xa9"; // a stem of 238 bytes
    const Case cases[] = {
        {"IMG_0001.JPG", "IMG_0001~renaming-4711-3.JPG"},
        {"archive.tar.gz", "archive.tar~renaming-4711-3.gz"},
        {"README", "README~renaming-4711-3"},
        {".bashrc", ".bashrc~renaming-4711-3"},
        // 255 - 16 - 4 = 235 bytes of stem are left;
        {longStem + ".JPG", std::string(235, 'x') + "~renaming-4711-3.JPG"},
        // byte 235 is inside the first "\xc3\xa9": the cut goes back to its start.
        {longUtf8 + ".JPG", std::string(234, 'x') + "~renaming-4711-3.JPG"},
    };
    for (const Case& c : cases) {
        const std::string name = temporaryNameFor(c.listed, 4711, 3);
        EXPECT_EQ(name, c.expected) << c.listed;
        EXPECT_LE(name.size(), 255u) << c.listed;
    }
}

} // namespace
} // namespace marv
