// A batch killed between the system calls of one rename, on volumes where a
// rename takes several: link then unlink, an empty file of ours then a
// rename over it, and a change of letter case only through a temporary name.
// strace holds the middle file's chosen call (at its entry: killed before the
// step; at its exit: killed after it), the test sends SIGKILL to the program,
// then lets the next batch or --undo repair what the step left. Each file
// must end under its old or its new name exactly once with its content, with
// no empty file and no temporary name left, and the repair must say what it
// did. A SIGINT in the same place must end the batch with nothing to repair.
//
// The occurrence of the call to hold (strace's when=) is read off a trace of
// the same batch run through once on a fresh copy of the same files, so that
// the other files the program opens do not shift it. That the program is
// held is read off the kill run's own trace, which strace writes before it
// holds: the call's line at its entry, or the whole line marked "(DELAYED)"
// at its exit. While the program runs the test only lists the directory and
// never opens a file in it: a rename over a file another process holds open
// under another spelling makes exfat-fuse abort ("BUG: unable to cleanup a
// node with 1 references"). A last test lists the
// directory again and again during a whole change of letter case: no file is
// ever seen under a hidden name.
#include "CliProcess.h"
#include "MountedVolume.h"
#include "ScratchTree.h"
#include "support/SyscallWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marv::test {
namespace {

using Strings = std::vector<std::string>;

const std::string kProgram = "marvolettiskand-cli: ";
const std::string kRepaired = kProgram + "repaired:";
const std::string kLeftAlone = kProgram + "left alone:";
// Every call that takes a step of a rename; the trace and the holds count these.
const std::string kTracedCalls = "openat,mknodat,linkat,unlinkat,renameat,renameat2";
const std::string kRefuseFlag = "renameat2:error=EINVAL";
const std::string kRefuseLinks = "linkat:error=EPERM";

// How the volume makes the program rename.
enum class Way {
    Link,        // linkat(old, new), unlinkat(old)
    Placeholder, // mknodat(new, S_IFREG), renameat(old, new)
    CaseOnly,    // old -> temporary -> new, each step by a placeholder
};

enum class Hold {
    Before, // strace holds the call at its entry; SIGKILL: the step is not taken
    After,  // at its exit; SIGKILL: the step is taken, the next one is not
    Sigint, // no hold: SIGINT arrives in the call, the batch stops by itself
};

enum class Repair { NextBatch, Undo };

// One batch of three files; the kill comes in the middle one.
struct Batch {
    Strings listed;
    Strings renamed;
    Strings arguments; // after -C DIR
};

const Batch kRenameBatch{{"DSC_0001.JPG", "DSC_0002.JPG", "DSC_0003.JPG"},
                         {"trip_0001.JPG", "trip_0002.JPG", "trip_0003.JPG"},
                         {"DSC", "trip"}};
const Batch kLowerCaseBatch{{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"},
                            {"img_0001.jpg", "img_0002.jpg", "img_0003.jpg"},
                            {"-l", "x", "y"}};

const Batch& batchFor(Way way)
{
    return way == Way::CaseOnly ? kLowerCaseBatch : kRenameBatch;
}

std::string contentOf(std::size_t file)
{
    return "photo " + std::to_string(file + 1);
}

// A place to kill: the middle file's call `step` (its names as roles: L the
// listed name, N the new one, T the temporary one), and what the middle file
// has left right after the kill, as the same roles ("N:empty": an empty file
// under the new name).
struct KillPoint {
    Way way;
    const char* step;
    Hold hold;
    const char* left;
};

const KillPoint kKillPoints[] = {
    {Way::Link, "linkat L N", Hold::Before, "L"},
    {Way::Link, "linkat L N", Hold::After, "L N"}, // one file under two names
    {Way::Link, "unlinkat L", Hold::Before, "L N"},
    {Way::Link, "unlinkat L", Hold::After, "N"},
    {Way::Link, "linkat L N", Hold::Sigint, "N"},

    {Way::Placeholder, "mknodat N", Hold::Before, "L"},
    {Way::Placeholder, "mknodat N", Hold::After, "L N:empty"},
    {Way::Placeholder, "renameat L N", Hold::Before, "L N:empty"},
    {Way::Placeholder, "renameat L N", Hold::After, "N"},
    {Way::Placeholder, "mknodat N", Hold::Sigint, "N"},

    {Way::CaseOnly, "mknodat T", Hold::Before, "L"},
    {Way::CaseOnly, "mknodat T", Hold::After, "L T:empty"},
    {Way::CaseOnly, "renameat L T", Hold::Before, "L T:empty"},
    {Way::CaseOnly, "renameat L T", Hold::After, "T"},
    {Way::CaseOnly, "mknodat N", Hold::Before, "T"},
    {Way::CaseOnly, "mknodat N", Hold::After, "T N:empty"},
    {Way::CaseOnly, "renameat T N", Hold::Before, "T N:empty"},
    {Way::CaseOnly, "renameat T N", Hold::After, "N"},
    {Way::CaseOnly, "renameat L T", Hold::Sigint, "N"},
};

// The steps each way takes for the middle file, in order, as the trace must show them.
const std::map<Way, Strings> kStepsOfWay{
    {Way::Link, {"linkat L N", "unlinkat L"}},
    {Way::Placeholder, {"mknodat N", "renameat L N"}},
    {Way::CaseOnly, {"mknodat T", "renameat L T", "mknodat N", "renameat T N"}},
};

struct VolumeKind {
    const char* name; // as case_volume.sh takes it
    std::vector<Way> ways;
};

// What strace makes the volume refuse, so that a volume that has the flag
// and links behaves as one that has not.
Strings injectionsFor(const std::string& kind, Way way)
{
    if (kind != "tmpfs")
        return {};
    if (way == Way::Link)
        return {"-e", "inject=" + kRefuseFlag};
    return {"-e", "inject=" + kRefuseFlag, "-e", "inject=" + kRefuseLinks};
}

struct KillRow {
    std::string kind;
    KillPoint point;
    Repair repair;
};

const char* nameOf(Way way)
{
    switch (way) {
    case Way::Link:
        return "link";
    case Way::Placeholder:
        return "placeholder";
    case Way::CaseOnly:
        return "caseonly";
    }
    return "";
}

const char* nameOf(Hold hold)
{
    switch (hold) {
    case Hold::Before:
        return "killedbefore";
    case Hold::After:
        return "killedafter";
    case Hold::Sigint:
        return "sigintin";
    }
    return "";
}

std::string rowName(const KillRow& row)
{
    std::string step;
    for (const char c : std::string(row.point.step))
        step += c == ' ' ? '_' : c;
    return std::string(nameOf(row.point.way)) + "_" + nameOf(row.point.hold) + "_" + step + "_"
           + (row.repair == Repair::NextBatch ? "nextbatch" : "undo");
}

void PrintTo(const KillRow& row, std::ostream* os) { *os << row.kind << " " << rowName(row); }

std::vector<KillRow> rowsFor(const VolumeKind& kind)
{
    std::vector<KillRow> rows;
    for (const KillPoint& point : kKillPoints)
        if (std::find(kind.ways.begin(), kind.ways.end(), point.way) != kind.ways.end())
            for (const Repair repair : {Repair::NextBatch, Repair::Undo})
                rows.push_back({kind.name, point, repair});
    return rows;
}

// --- The trace of a run through ---------------------------------------------

struct TracedCall {
    std::string name;
    Strings paths; // the quoted arguments, in order
    bool creates = false;
    bool succeeded = false;
    bool delayed = false; // held at its exit: strace wrote the whole line first
};

std::vector<TracedCall> readTrace(const std::string& path)
{
    std::vector<TracedCall> calls;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t open = line.find('(');
        if (open == std::string::npos || line.rfind("---", 0) == 0 || line.rfind("+++", 0) == 0)
            continue;
        TracedCall call;
        call.name = line.substr(0, open);
        for (std::size_t i = open; i < line.size(); ++i) {
            if (line[i] != '"')
                continue;
            std::string text;
            for (++i; i < line.size() && line[i] != '"'; ++i)
                text += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
            call.paths.push_back(text);
        }
        call.creates = line.find("O_CREAT") != std::string::npos;
        // strace pads the result to a column: "unlinkat(AT_FDCWD, "a", 0)   = 0".
        const std::size_t equals = line.rfind(" = ");
        call.succeeded = equals != std::string::npos && line.compare(equals + 3, 1, "-") != 0;
        call.delayed = line.find(" (DELAYED)") != std::string::npos;
        calls.push_back(call);
    }
    return calls;
}

// A step of the middle file as the trace shows it, and its occurrence among
// the calls of its name (strace's when=).
struct TracedStep {
    std::string step; // "renameat L T"
    std::string call; // "renameat"
    int occurrence = 0;
};

std::vector<TracedStep> middleFileSteps(const std::vector<TracedCall>& calls, const std::string& listed,
                                        const std::string& renamed)
{
    std::string temporary;
    for (const TracedCall& call : calls)
        if (call.succeeded && call.name != "openat" && call.name != "unlinkat" && call.paths.size() == 2
            && call.paths[0] == listed && call.paths[1] != renamed)
            temporary = call.paths[1];
    const auto role = [&](const std::string& name) -> std::string {
        if (name == listed)
            return "L";
        if (name == renamed)
            return "N";
        return !temporary.empty() && name == temporary ? "T" : "";
    };
    std::vector<TracedStep> steps;
    std::map<std::string, int> seen;
    for (const TracedCall& call : calls) {
        const int occurrence = ++seen[call.name];
        if (!call.succeeded || call.paths.empty() || (call.name == "openat" && !call.creates))
            continue;
        std::string step = call.name;
        bool ours = true;
        for (const std::string& path : call.paths) {
            ours = ours && !role(path).empty();
            step += " " + role(path);
        }
        if (ours)
            steps.push_back({step, call.name, occurrence});
    }
    return steps;
}

// --- The directory as the middle file left it -------------------------------

// Whether `name` is the visible temporary name of `listed` that process
// `pid` gives: "IMG_0002~renaming-PID-N.JPG".
bool isTemporaryNameOf(const std::string& name, const std::string& listed, pid_t pid)
{
    const std::size_t dot = listed.rfind('.');
    const std::string stem = listed.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : listed.substr(dot);
    const std::string head = stem + "~renaming-" + std::to_string(pid) + "-";
    if (name.size() <= head.size() + extension.size() || name.compare(0, head.size(), head) != 0
        || name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    const std::string attempt = name.substr(head.size(), name.size() - head.size() - extension.size());
    return std::all_of(attempt.begin(), attempt.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class Temporaries {
    AnyOtherName, // while waiting for the hold: whatever the program calls it
    AsPromised,   // when checking: the visible temporary name only
};

// The directory as one line: "name=content" sorted, a temporary name shown as <temporary>.
std::string shapeOf(const TreeState& state, const Batch& batch, Temporaries temporaries, pid_t pid)
{
    Strings entries;
    for (const auto& [name, what] : state) {
        const bool known = std::find(batch.listed.begin(), batch.listed.end(), name) != batch.listed.end()
                           || std::find(batch.renamed.begin(), batch.renamed.end(), name) != batch.renamed.end();
        const bool temporary = !known
                               && (temporaries == Temporaries::AnyOtherName
                                   || isTemporaryNameOf(name, batch.listed[1], pid));
        const std::string content = what.rfind("file:", 0) == 0 ? what.substr(5) : "(" + what + ")";
        entries.push_back((temporary ? "<temporary>" : name) + "=" + content);
    }
    std::sort(entries.begin(), entries.end());
    std::string shape;
    for (const std::string& entry : entries)
        shape += (shape.empty() ? "" : " ") + entry;
    return shape;
}

// The shape of the directory with the first file renamed, the last not yet,
// and the middle one as `left` has it.
std::string expectedShape(const Batch& batch, const std::string& left)
{
    TreeState state{{batch.renamed[0], "file:" + contentOf(0)}, {batch.listed[2], "file:" + contentOf(2)}};
    std::istringstream parts(left);
    for (std::string part; parts >> part;) {
        const bool empty = part.size() > 2 && part.substr(1) == ":empty";
        const char role = part[0];
        const std::string name = role == 'L' ? batch.listed[1] : role == 'N' ? batch.renamed[1] : "<temporary>";
        state[name] = "file:" + (empty ? std::string() : contentOf(1));
    }
    return shapeOf(state, batch, Temporaries::AnyOtherName, 0);
}

// Whether what the middle file left needs a repair: more than one name, or a temporary one.
bool needsRepair(const std::string& left)
{
    return left != "L" && left != "N";
}

// The names the repair must report: every name the middle file left beside its listed one.
Strings namesToReport(const std::string& left, const Batch& batch, const TreeState& afterKill)
{
    Strings names;
    std::istringstream parts(left);
    for (std::string part; parts >> part;) {
        if (part[0] == 'N')
            names.push_back(batch.renamed[1]);
        if (part[0] == 'T')
            for (const auto& [name, what] : afterKill)
                if (std::find(batch.listed.begin(), batch.listed.end(), name) == batch.listed.end()
                    && std::find(batch.renamed.begin(), batch.renamed.end(), name) == batch.renamed.end())
                    names.push_back(name);
    }
    return needsRepair(left) ? names : Strings{};
}

Strings linesStartingWith(const std::string& text, const std::string& prefix)
{
    Strings lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

TreeState everyFileUnder(const Strings& names)
{
    TreeState state;
    for (std::size_t file = 0; file < names.size(); ++file)
        state[names[file]] = "file:" + contentOf(file);
    return state;
}

void fill(const ScratchTree& tree, const Batch& batch)
{
    for (std::size_t file = 0; file < batch.listed.size(); ++file)
        tree.file(batch.listed[file], 0644, contentOf(file));
}

// A folder for the program's state (journal, records of steps) over several runs.
class StateHome {
public:
    std::string variable() const { return "XDG_STATE_HOME=" + m_folder.path(); }
    std::string path() const { return m_folder.path(); }

private:
    testsupport::ScratchDirectory m_folder;
};

// --- The test ---------------------------------------------------------------

// One volume of each kind for the whole process, mounted when first asked
// for, and mounted again after its driver has ended.
struct StepKillVolumes {
    static const MountedVolume& of(const std::string& kind)
    {
        std::unique_ptr<MountedVolume>& volume = volumes()[kind];
        if (!volume)
            volume = std::make_unique<MountedVolume>(kind);
        return *volume;
    }

    // Fails the test that was running when the volume was lost, with the
    // driver's last words, and mounts a fresh one for the tests after it.
    static void failIfLost(const std::string& kind)
    {
        std::unique_ptr<MountedVolume>& volume = volumes()[kind];
        if (!volume || !volume->lost())
            return;
        ADD_FAILURE() << "the " << kind << " volume was lost during this test (its driver ended); it is mounted "
                      << "again for the next one. The driver's last words:\n" << volume->whyLost();
        volume.reset();
        volume = std::make_unique<MountedVolume>(kind);
    }

private:
    static std::map<std::string, std::unique_ptr<MountedVolume>>& volumes()
    {
        static std::map<std::string, std::unique_ptr<MountedVolume>> volumes;
        return volumes;
    }
};

class StepKill : public testing::TestWithParam<KillRow> {
protected:
    static void SetUpTestSuite()
    {
        // A program whose tracer is gone comes to this process, which reaps it
        // and sees how it ended.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }

    void SetUp() override
    {
        if (!straceWorks())
            GTEST_SKIP() << "strace cannot trace here (no ptrace permission or no strace)";
        const MountedVolume& volume = StepKillVolumes::of(GetParam().kind);
        if (!volume.mounted())
            GTEST_SKIP() << volume.whyNot();
        m_volume = volume.directory();
    }

    void TearDown() override { StepKillVolumes::failIfLost(GetParam().kind); }

    // The middle file's steps, from one run through per kind and way.
    // Afresh: the run through itself may have met a watch event from outside.
    enum class Trace { Known, Afresh };
    std::vector<TracedStep> stepsOfMiddleFile(Way way, Trace trace = Trace::Known)
    {
        static std::map<std::pair<std::string, Way>, std::vector<TracedStep>> known;
        const auto key = std::make_pair(GetParam().kind, way);
        if (trace == Trace::Known && known.count(key) != 0)
            return known[key];
        const Batch& batch = batchFor(way);
        ScratchTree tree(m_volume);
        fill(tree, batch);
        testsupport::ScratchDirectory traceFolder;
        const std::string traceFile = traceFolder / "trace";
        Strings options{"-s", "4096", "-e", "trace=" + kTracedCalls};
        const Strings injections = injectionsFor(GetParam().kind, way);
        options.insert(options.end(), injections.begin(), injections.end());
        Strings arguments{"-C", tree.path()};
        arguments.insert(arguments.end(), batch.arguments.begin(), batch.arguments.end());
        // A state folder as fresh as the killed run's: what it holds (logs of
        // other directories that had this one's inode number) changes which
        // call is which.
        const StateHome home;
        CliInvocation invocation{arguments, underStrace(options, traceFile), {}};
        invocation.environment = {home.variable()};
        const CliOutcome outcome = runCli(invocation);
        EXPECT_EQ(outcome.exitStatus, 0) << "the run through failed: " << outcome.err;
        EXPECT_EQ(tree.state(), everyFileUnder(batch.renamed)) << "the run through";
        return known[key] = middleFileSteps(readTrace(traceFile), batch.listed[1], batch.renamed[1]);
    }

    std::string m_volume;
};

// The held call's number, for /proc/PID/syscall.
long syscallNumber(const std::string& call)
{
    static const std::map<std::string, long> numbers{{"openat", SYS_openat},
                                                     {"mknodat", SYS_mknodat},
                                                     {"linkat", SYS_linkat},
                                                     {"unlinkat", SYS_unlinkat},
                                                     {"renameat", SYS_renameat},
                                                     {"renameat2", SYS_renameat2}};
    return numbers.at(call);
}

// What the companion saw of the batch it killed.
struct Kill {
    pid_t program = -1;
    bool held = false;
    int endedBy = 0; // the signal that ended the program, as this process reaped it
};

TEST_P(StepKill, LeavesEveryFileOnceAfterTheRepair)
{
    const KillRow& row = GetParam();
    const Batch& batch = batchFor(row.point.way);

    // The steps must be the ones the table holds, or it would kill elsewhere.
    TracedStep step;
    Strings options;
    const auto traceSteps = [&](Trace trace, int shift) {
        const std::vector<TracedStep> steps = stepsOfMiddleFile(row.point.way, trace);
        Strings seenSteps;
        for (const TracedStep& seen : steps)
            seenSteps.push_back(seen.step);
        EXPECT_EQ(seenSteps, kStepsOfWay.at(row.point.way)) << "the middle file's steps in the trace";
        const auto found = std::find_if(steps.begin(), steps.end(),
                                        [&](const TracedStep& s) { return s.step == row.point.step; });
        if (found == steps.end())
            return false;
        step = *found;
        options = {"-e", "trace=" + kTracedCalls};
        const Strings injected = injectionsFor(row.kind, row.point.way);
        options.insert(options.end(), injected.begin(), injected.end());
        const std::string when = ":when=" + std::to_string(std::max(1, step.occurrence + shift));
        switch (row.point.hold) {
        case Hold::Before:
            options.insert(options.end(), {"-e", "inject=" + step.call + ":delay_enter=60000000" + when});
            break;
        case Hold::After:
            options.insert(options.end(), {"-e", "inject=" + step.call + ":delay_exit=60000000" + when});
            break;
        case Hold::Sigint:
            options.insert(options.end(), {"-e", "inject=" + step.call + ":signal=SIGINT" + when});
            break;
        }
        return true;
    };
    ASSERT_TRUE(traceSteps(Trace::Known, 0));
    const Strings injections = injectionsFor(row.kind, row.point.way);
    const std::string heldShape = expectedShape(batch, row.point.left);

    // A watch event from outside (on the levels above the tree, which other
    // tests share) makes the batch look its directory up once more: one
    // openat more than the run through counted, and the call held is
    // another one; the run through may have met one too. Such an attempt is
    // given up and made again on fresh files, after a second run through and
    // then with the count moved by one or two either way, and says so in the
    // output; the kill is only ever judged where the trace shows the hold
    // was right (the call, with the names the step gives it).
    const int shifts[] = {0, 0, -1, 1, -2, 2, 0};
    std::optional<ScratchTree> tree;
    std::optional<StateHome> home;
    Strings arguments;
    Kill stop;
    CliOutcome killed;
    std::string heldAt; // the step strace held, as the kill run's trace shows it
    for (std::size_t attempt = 0; attempt < std::size(shifts); ++attempt) {
        ASSERT_TRUE(traceSteps(attempt == 1 ? Trace::Afresh : Trace::Known, shifts[attempt]));
        const int when = std::max(1, step.occurrence + shifts[attempt]);
        tree.emplace(m_volume);
        fill(*tree, batch);
        home.emplace();
        arguments = {"-C", tree->path()};
        arguments.insert(arguments.end(), batch.arguments.begin(), batch.arguments.end());
        const testsupport::ScratchDirectory traceFolder;
        const std::string traceFile = traceFolder / "trace";
        CliInvocation invocation{arguments, underStrace(options, traceFile), {}};
        invocation.environment = {home->variable()};
        stop = Kill{};
        // The call strace holds: the when-th of its name in the trace, once
        // strace has written it as it does before holding.
        const auto heldCall = [&]() -> std::optional<TracedCall> {
            int seen = 0;
            for (const TracedCall& call : readTrace(traceFile))
                if (call.name == step.call && ++seen == when)
                    return call;
            return std::nullopt;
        };
        if (row.point.hold != Hold::Sigint) {
            const long number = syscallNumber(step.call);
            // By value: the run comes after this block.
            invocation.whileRunning = [&, number](pid_t tracer) {
                stop.program = testsupport::waitForChildRunning(tracer, MARV_CLI_PATH);
                if (stop.program > 0) {
                    // At its entry strace writes the call's line and holds
                    // the program in it; at its exit it writes the whole
                    // line, marked, and holds it there.
                    const auto held = [&] {
                        const std::optional<TracedCall> call = heldCall();
                        return call && testsupport::isInSyscall(stop.program, number)
                               && (row.point.hold == Hold::Before || call->delayed);
                    };
                    // Bounded below the hold's own minute; a program that
                    // never comes to the call ends by itself first.
                    static_cast<void>(testsupport::waitUntil(
                        [&] { return held() || !testsupport::isAlive(stop.program); }, std::chrono::seconds(50)));
                    stop.held = held();
                    ::kill(stop.program, SIGKILL);
                }
                // The kill waits while strace holds the program; strace goes
                // too, and the program dies without another system call.
                ::kill(tracer, SIGKILL);
            };
        }
        killed = runCli(invocation);
        if (stop.program > 0) {
            int status = 0;
            if (testsupport::waitUntil([&] { return ::waitpid(stop.program, &status, WNOHANG) == stop.program; })
                && WIFSIGNALED(status))
                stop.endedBy = WTERMSIG(status);
        }
        // Which step that call was, by the names it was given.
        heldAt.clear();
        if (const std::optional<TracedCall> call = heldCall(); call && stop.held) {
            heldAt = call->name;
            for (const std::string& path : call->paths)
                heldAt += path == batch.listed[1]                                 ? " L"
                          : path == batch.renamed[1]                              ? " N"
                          : isTemporaryNameOf(path, batch.listed[1], stop.program) ? " T"
                                                                                   : " " + path;
        }
        // The program has ended: the files can be read now.
        const bool landedWhereMeant = row.point.hold == Hold::Sigint
                                          ? shapeOf(tree->state(), batch, Temporaries::AnyOtherName, 0) == heldShape
                                          : heldAt == step.step;
        if (landedWhereMeant)
            break;
        std::cout << "attempt " << attempt + 1 << ": strace held " << (heldAt.empty() ? "nothing" : heldAt)
                  << " as " << step.call << " #" << when << ", not " << step.step << "; again\n";
    }

    const TreeState afterKill = tree->state();
    if (row.point.hold == Hold::Sigint) {
        EXPECT_EQ(killed.exitStatus, 128 + SIGINT) << killed.err;
        EXPECT_EQ(killed.err, kProgram + "stopped by SIGINT after 2 of 3 names, before " + batch.listed[2] + "\n");
    } else {
        ASSERT_EQ(heldAt, step.step) << "strace did not hold " << step.step << " (" << step.call << " #"
                                     << step.occurrence << "); the directory is "
                                     << shapeOf(afterKill, batch, Temporaries::AnyOtherName, 0) << "\n"
                                     << killed.err;
        EXPECT_EQ(stop.endedBy, SIGKILL);
    }
    EXPECT_EQ(shapeOf(afterKill, batch, Temporaries::AsPromised, stop.program), heldShape)
        << "what the kill left (a temporary name must read IMG_0002~renaming-" << stop.program << "-N.JPG)";
    if (needsRepair(row.point.left)) {
        struct stat directory {};
        ASSERT_EQ(::stat(tree->path().c_str(), &directory), 0);
        // "<key>.at-<dev>-<ino>.<pid>-<time>.steps": the process's own log for that directory.
        const std::string part = ".at-" + std::to_string(directory.st_dev) + "-" + std::to_string(directory.st_ino)
                                 + "." + std::to_string(stop.program) + "-";
        bool recorded = false;
        for (const auto& entry : std::filesystem::directory_iterator(home->path() + "/marvolettiskand")) {
            const std::string name = entry.path().filename().string();
            recorded = recorded || (name.find(part) != std::string::npos && name.ends_with(".steps"));
        }
        EXPECT_TRUE(recorded) << "no record of the steps *" << part << "*.steps";
    }

    // The repair, by the next batch (the same one again) or by the undo.
    Strings repairArguments = row.repair == Repair::Undo ? Strings{"--undo", "-C", tree->path()} : arguments;
    CliInvocation repair{repairArguments, injections.empty() ? Strings{} : underStrace(injections), {}};
    repair.environment = {home->variable()};
    const CliOutcome repaired = runCli(repair);
    EXPECT_EQ(repaired.exitStatus, 0) << repaired.err;
    EXPECT_EQ(tree->state(), everyFileUnder(row.repair == Repair::Undo ? batch.listed : batch.renamed));

    const Strings reports = linesStartingWith(repaired.err, kRepaired);
    EXPECT_EQ(reports.empty(), !needsRepair(row.point.left)) << repaired.err;
    for (const std::string& name : namesToReport(row.point.left, batch, afterKill))
        EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                                [&](const std::string& line) { return line.find(name) != std::string::npos; }))
            << "no repair reported for " << name << ":\n" << repaired.err;
    EXPECT_EQ(linesStartingWith(repaired.err, kLeftAlone), Strings{}) << repaired.err;
}

const VolumeKind kTmpfs{"tmpfs", {Way::Link, Way::Placeholder}};
const VolumeKind kExfat{"exfat", {Way::Placeholder, Way::CaseOnly}};
const VolumeKind kVfat{"vfat", {Way::Placeholder, Way::CaseOnly}};

std::string testName(const testing::TestParamInfo<KillRow>& info)
{
    return rowName(info.param);
}

INSTANTIATE_TEST_SUITE_P(OnTmpfs, StepKill, testing::ValuesIn(rowsFor(kTmpfs)), testName);
INSTANTIATE_TEST_SUITE_P(OnExfat, StepKill, testing::ValuesIn(rowsFor(kExfat)), testName);
INSTANTIATE_TEST_SUITE_P(OnVfat, StepKill, testing::ValuesIn(rowsFor(kVfat)), testName);

// Without any kill: whatever moment a listing of the directory catches, a
// change of letter case never shows a file under a hidden name (one that
// file managers and the batch's own listing leave out).
class CaseOnlyListing : public testing::TestWithParam<const char*> { };

TEST_P(CaseOnlyListing, NeverShowsAHiddenName)
{
    const MountedVolume& volume = StepKillVolumes::of(GetParam());
    if (!volume.mounted())
        GTEST_SKIP() << volume.whyNot();
    ScratchTree tree(volume.directory());
    Strings listed, renamed;
    for (int file = 1; file <= 40; ++file) {
        const std::string number = std::to_string(1000 + file).substr(1);
        listed.push_back("IMG_" + number + ".JPG");
        renamed.push_back("img_" + number + ".jpg");
        tree.file(listed.back(), 0644, contentOf(std::size_t(file - 1)));
    }
    std::set<std::string> hidden;
    int listings = 0;
    CliInvocation invocation{{"-C", tree.path(), "-l", "x", "y"}, {}, {}};
    invocation.whileRunning = [&](pid_t program) {
        while (testsupport::isAlive(program)) {
            for (const std::string& name : tree.namesOnDisk())
                if (name[0] == '.')
                    hidden.insert(name);
            ++listings;
        }
    };
    const CliOutcome outcome = runCli(invocation);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(hidden, std::set<std::string>{}) << "in " << listings << " listings";
    TreeState expected;
    for (std::size_t file = 0; file < renamed.size(); ++file)
        expected[renamed[file]] = "file:" + contentOf(file);
    EXPECT_EQ(tree.state(), expected);
}

INSTANTIATE_TEST_SUITE_P(OnExfat, CaseOnlyListing, testing::Values("exfat"));
INSTANTIATE_TEST_SUITE_P(OnVfat, CaseOnlyListing, testing::Values("vfat"));

} // namespace
} // namespace marv::test
