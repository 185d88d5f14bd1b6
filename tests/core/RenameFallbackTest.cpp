// The rename operation's fallbacks, races and failure texts, driven from
// outside: strace makes renameat2 and link fail or wait as other file systems
// and other processes would, and real mounts make the kernel refuse.
#include "TestSupport.h"
#include "support/SyscallWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace marv {
namespace {

using Strings = std::vector<std::string>;

const std::string kTool = MARV_RENAME_TOOL;

class TracedRename : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::onPath("strace"))
            GTEST_SKIP() << "strace is not installed (apt-get install strace)";
        const test::ProcessResult probe = test::runProcess({"strace", "-qq", "-o", "/dev/null", "true"});
        if (probe.exitCode != 0)
            GTEST_SKIP() << "strace cannot trace here: " << probe.output;
    }

    // strace -f with the given options around the tool, which runs in `dir`.
    static Strings traced(const Strings& straceOptions, const std::string& dir, const Strings& toolArgs)
    {
        Strings argv{"strace", "-f", "-qq", "-o", "/dev/null"};
        argv.insert(argv.end(), straceOptions.begin(), straceOptions.end());
        argv.push_back(kTool);
        auto operands = toolArgs.begin();
        while (operands != toolArgs.end() && operands->rfind("--", 0) == 0)
            ++operands;
        argv.insert(argv.end(), toolArgs.begin(), operands);
        argv.push_back(dir);
        argv.insert(argv.end(), operands, toolArgs.end());
        return argv;
    }

    test::ScratchDirectory dir;
};

struct InjectionCase {
    const char* what;
    Strings injections;
    Strings files; // created with their name in upper case as content
    std::string outcome;
    std::string after;
};

void PrintTo(const InjectionCase& c, std::ostream* os) { *os << c.what; }

class Fallback : public TracedRename, public ::testing::WithParamInterface<InjectionCase> { };

TEST_P(Fallback, StaysNoReplaceAndChangesNothingOnFailure)
{
    const InjectionCase& c = GetParam();
    for (const std::string& name : c.files)
        test::writeFile(dir / name, std::string(1, static_cast<char>(name[0] - 'a' + 'A')));
    Strings options;
    for (const std::string& injection : c.injections)
        options.insert(options.end(), {"-e", "inject=" + injection});
    const test::ProcessResult result =
        test::runProcess(traced(options, dir.path(), {"a", "b", "a"}), test::tracedChildEnvironment());
    EXPECT_EQ(result.output, c.outcome + "\n");
    EXPECT_EQ(test::describeDirectory(dir.path()), c.after);
}

const char* const kFlagRefused = "renameat2:error=EINVAL";
const char* const kLinkRefused = "linkat:error=EPERM";
const std::string kTaken = "error code=183 rereads=0 text=I/O error 183.";

INSTANTIATE_TEST_SUITE_P(Paths, Fallback, ::testing::Values(
    InjectionCase{"link", {kFlagRefused}, {"a"}, "ok rereads=1", "b=A"},
    InjectionCase{"link, taken", {kFlagRefused}, {"a", "b"}, kTaken, "a=A b=B"},
    InjectionCase{"link, gone", {kFlagRefused}, {"c"}, "error code=2 rereads=0 text=File not found.", "c=C"},
    InjectionCase{"no renameat2 at all", {"renameat2:error=ENOSYS"}, {"a"}, "ok rereads=1", "b=A"},
    InjectionCase{"reserve then rename", {kFlagRefused, kLinkRefused}, {"a"}, "ok rereads=1", "b=A"},
    InjectionCase{"reserve then rename, taken", {kFlagRefused, kLinkRefused}, {"a", "b"}, kTaken, "a=A b=B"},
    InjectionCase{"reserve then rename, gone", {kFlagRefused, kLinkRefused}, {"c"},
                  "error code=2 rereads=0 text=File not found.", "c=C"},
    // A volume that makes no file by mknodat gets its placeholder by O_CREAT | O_EXCL.
    InjectionCase{"reserve by open", {kFlagRefused, kLinkRefused, "mknodat:error=EPERM"}, {"a"}, "ok rereads=1", "b=A"},
    InjectionCase{"reserve by open, taken", {kFlagRefused, kLinkRefused, "mknodat:error=ENOSYS"}, {"a", "b"}, kTaken,
                  "a=A b=B"},
    // Any other refusal of the placeholder is the rename's answer; nothing is moved.
    InjectionCase{"reserve refused", {kFlagRefused, kLinkRefused, "mknodat:error=ENOSPC"}, {"a"},
                  "error code=112 rereads=0 text=I/O error 112.", "a=A"},
    // The empty file that held the new name goes again when the rename fails.
    InjectionCase{"reserve then rename, rename fails", {kFlagRefused, kLinkRefused, "renameat:error=EIO"}, {"a"},
                  "error code=1117 rereads=0 text=I/O error 1117.", "a=A"},
    InjectionCase{"links unsupported", {kFlagRefused, "linkat:error=EOPNOTSUPP"}, {"a"}, "ok rereads=1", "b=A"},
    // The new link is taken back when the old name cannot be removed.
    InjectionCase{"unlink fails after link", {kFlagRefused, "unlinkat:error=EIO:when=1"}, {"a"},
                  "error code=1117 rereads=0 text=I/O error 1117.", "a=A"},
    InjectionCase{"link fails otherwise", {kFlagRefused, "linkat:error=ENOSPC"}, {"a"},
                  "error code=112 rereads=0 text=I/O error 112.", "a=A"}));

// A volume that ignores case answers a case-only rename with EEXIST; faking
// that answer here takes the way through the temporary name on any machine.
class CaseOnly : public TracedRename, public ::testing::WithParamInterface<InjectionCase> { };

TEST_P(CaseOnly, GoesThroughATemporaryNameAndUndoesAFailedStep)
{
    const InjectionCase& c = GetParam();
    for (const std::string& name : c.files)
        test::writeFile(dir / name, "R");
    Strings options;
    for (const std::string& injection : c.injections)
        options.insert(options.end(), {"-e", "inject=" + injection});
    const test::ProcessResult result =
        test::runProcess(traced(options, dir.path(), {"--lower", "q", "q", "README.TXT"}), test::tracedChildEnvironment());
    EXPECT_EQ(result.output, c.outcome + "\n");
    EXPECT_EQ(test::describeDirectory(dir.path()), c.after);
}

INSTANTIATE_TEST_SUITE_P(Steps, CaseOnly, ::testing::Values(
    InjectionCase{"both steps", {"renameat2:error=EEXIST:when=1"}, {"README.TXT"}, "ok rereads=1", "readme.txt=R"},
    // Calls 1 and 3 fail: the case-only attempt and the step to the new name;
    // call 4 takes the file back from the temporary name.
    InjectionCase{"second step fails", {"renameat2:error=EEXIST:when=1+2"}, {"README.TXT"}, kTaken, "README.TXT=R"},
    // Every temporary name seems taken: after its attempts the first step gives up.
    InjectionCase{"first step fails", {"renameat2:error=EEXIST:when=1+"}, {"README.TXT"}, kTaken, "README.TXT=R"}));

// The step back from the temporary name fails too: the file is not lost,
// and the result says which name it now bears.
TEST_F(TracedRename, CaseChangeStuckHalfWayNamesTheFile)
{
    test::writeFile(dir / "README.TXT", "R");
    // Every rename goes by link and unlink. Links 1 and 3 (the case-only
    // attempt, the step to the new name) find the name taken; the second
    // unlink (of the temporary name, on the way back) fails.
    const test::ProcessResult result = test::runProcess(
        traced({"-e", "inject=renameat2:error=EINVAL", "-e", "inject=linkat:error=EEXIST:when=1+2", "-e",
                "inject=unlinkat:error=EIO:when=2"},
               dir.path(), {"--lower", "q", "q", "README.TXT"}),
        test::tracedChildEnvironment());
    const std::vector<std::string> left = test::listDirectory(dir.path());
    ASSERT_EQ(left.size(), 1u) << test::describeDirectory(dir.path());
    // Shown by the file list, and telling what the file was.
    EXPECT_EQ(left[0].rfind("README~renaming-", 0), 0u) << left[0];
    EXPECT_TRUE(left[0].ends_with(".TXT")) << left[0];
    EXPECT_EQ(result.output, kTaken + "\nstranded=" + left[0] + "\n");
    EXPECT_EQ(test::readFile(dir / left[0]), "R");
}

struct FaultCase {
    const char* errnoName;
    const char* shown;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.errnoName; }

class FaultText : public TracedRename, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(FaultText, ReachesTheUserWithItsCode)
{
    test::writeFile(dir / "a", "A");
    const test::ProcessResult result = test::runProcess(
        traced({"-e", std::string("inject=renameat2:error=") + GetParam().errnoName}, dir.path(), {"a", "b", "a"}),
        test::tracedChildEnvironment());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find(std::string("text=") + GetParam().shown + "\n"), std::string::npos) << result.output;
    EXPECT_EQ(test::describeDirectory(dir.path()), "a=A");
}

INSTANTIATE_TEST_SUITE_P(Errno, FaultText, ::testing::Values(
    FaultCase{"ENOENT", "File not found."},
    FaultCase{"ENOTDIR", "Invalid filename."},
    FaultCase{"EMFILE", "Too many open files."},
    FaultCase{"ENFILE", "Too many open files."},
    FaultCase{"EACCES", "File access denied."},
    FaultCase{"EPERM", "File access denied."},
    FaultCase{"EEXIST", "I/O error 183."},
    FaultCase{"EIO", "I/O error 1117."},
    FaultCase{"ENOSPC", "I/O error 112."},
    FaultCase{"EDQUOT", "I/O error 1295."},
    FaultCase{"EROFS", "I/O error 19."},
    FaultCase{"EXDEV", "I/O error 17."},
    FaultCase{"EBUSY", "I/O error 32."},
    FaultCase{"ENAMETOOLONG", "I/O error 206."},
    FaultCase{"ELOOP", "I/O error 1921."},
    FaultCase{"ENOTEMPTY", "I/O error 145."},
    FaultCase{"EISDIR", "I/O error 336."}));

TEST_F(TracedRename, FailureAtTheThirdOfFiveStopsThere)
{
    for (const char* name : {"a1", "a2", "a3", "a4", "a5"})
        test::writeFile(dir / name, name);
    const test::ProcessResult result =
        test::runProcess(traced({"-e", "inject=renameat2:error=ENOSPC:when=3"}, dir.path(),
                                {"a", "b", "a1", "a2", "a3", "a4", "a5"}),
                         test::tracedChildEnvironment());
    EXPECT_EQ(result.output, "error code=112 rereads=2 text=I/O error 112.\n");
    EXPECT_EQ(test::describeDirectory(dir.path()), "a3=a3 a4=a4 a5=a5 b1=a1 b2=a2");
}

// Whether the tool whose "ready PID" line is `ready` sits in the given system
// call, held there by strace.
bool heldIn(const std::string& ready, long number)
{
    const pid_t pid = static_cast<pid_t>(std::stol(ready.substr(6)));
    return testsupport::waitUntil([&] { return testsupport::isInSyscall(pid, number); });
}

struct RaceCase {
    const char* what;
    Strings options;
    long heldSyscall;
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.what; }

class NoReplaceRace : public TracedRename, public ::testing::WithParamInterface<RaceCase> { };

// The target appears while the rename is under way, after every check of
// ours could have run: the rename must refuse and the newcomer keep its content.
TEST_P(NoReplaceRace, TargetCreatedMeanwhileKeepsItsContent)
{
    test::writeFile(dir / "a", "ours");
    test::ChildProcess tool(traced(GetParam().options, dir.path(), {"--ready", "a", "b", "a"}),
                            test::tracedChildEnvironment());
    const std::optional<std::string> ready = tool.readLine();
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << ready.value_or("(no output)");
    ASSERT_TRUE(heldIn(*ready, GetParam().heldSyscall)) << "the rename was not held";

    const int fd = ::open((dir / "b").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << "the target was taken before the race";
    ASSERT_EQ(::write(fd, "theirs", 6), 6);
    ::close(fd);

    const test::ProcessResult result = tool.finish();
    EXPECT_NE(result.output.find(kTaken), std::string::npos) << result.output;
    EXPECT_EQ(test::describeDirectory(dir.path()), "a=ours b=theirs");
}

INSTANTIATE_TEST_SUITE_P(Paths, NoReplaceRace, ::testing::Values(
    RaceCase{"renameat2", {"-e", "inject=renameat2:delay_enter=1000000"}, SYS_renameat2},
    RaceCase{"link", {"-e", "inject=renameat2:error=EINVAL", "-e", "inject=linkat:delay_enter=1000000"},
             SYS_linkat}));

// Without the flag and without links the new name is first taken by an empty
// file: while the rename waits, nobody else can create the name.
TEST_F(TracedRename, ReservedNameCannotBeCreatedMeanwhile)
{
    test::writeFile(dir / "a", "ours");
    test::ChildProcess tool(traced({"-e", "inject=renameat2:error=EINVAL", "-e", "inject=linkat:error=EPERM", "-e",
                                    "inject=renameat:delay_enter=1000000"},
                                   dir.path(), {"--ready", "a", "b", "a"}),
                            test::tracedChildEnvironment());
    const std::optional<std::string> ready = tool.readLine();
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << ready.value_or("(no output)");
    ASSERT_TRUE(heldIn(*ready, SYS_renameat)) << "the rename was not held";

    EXPECT_LT(::open((dir / "b").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644), 0);
    EXPECT_EQ(errno, EEXIST);

    const test::ProcessResult result = tool.finish();
    EXPECT_NE(result.output.find("ok rereads=1"), std::string::npos) << result.output;
    EXPECT_EQ(test::describeDirectory(dir.path()), "b=ours");
}

// Real refusals of the kernel, no injection: dropped privileges, a read-only
// mount, a busy mount point.
class RealFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to drop privileges and to mount";
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        test::writeFile(dir / "a1", "1");
    }
    test::ScratchDirectory dir;
};

TEST_F(RealFault, WriteProtectedDirectoryReadsAccessDenied)
{
    const test::ProcessResult result = test::runProcess(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kTool, dir.path(), "1", "2", "a1"});
    EXPECT_EQ(result.output, "error code=5 rereads=0 text=File access denied.\n");
    EXPECT_EQ(test::describeDirectory(dir.path()), "a1=1");
}

TEST_F(RealFault, MountsRefuse)
{
    if (!test::onPath("unshare"))
        GTEST_SKIP() << "unshare is not installed (apt-get install util-linux)";
    test::writeFile(dir / "over", "0");
    const std::string d = dir.path();
    const std::string script =
        "set -e; mount --make-rprivate /; "
        "mount --bind \"$1/over\" \"$1/a1\"; \"$2\" \"$1\" 1 2 a1 || true; umount \"$1/a1\"; "
        "mount --bind \"$1\" \"$1\"; mount -o remount,bind,ro \"$1\"; \"$2\" \"$1\" 1 2 a1 || true";
    const test::ProcessResult result = test::runProcess({"unshare", "-m", "sh", "-c", script, "sh", d, kTool});
    if (result.output.find("rereads") == std::string::npos)
        GTEST_SKIP() << "cannot mount here: " << result.output;
    EXPECT_EQ(result.output, "error code=32 rereads=0 text=I/O error 32.\n"
                             "error code=19 rereads=0 text=I/O error 19.\n");
    EXPECT_EQ(test::describeDirectory(d), "a1=1 over=0");
}

} // namespace
} // namespace marv
