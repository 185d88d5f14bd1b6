// The dry run against the real run on every kind of volume these machines
// can mount: each kind is made and mounted in a mount namespace of its own
// by tests/core/case_volume.sh, which runs cli_volume_differential on it.
// MARV_DIFFERENTIAL_SEED and MARV_DIFFERENTIAL_BATCHES replay or widen a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

namespace marv::test {
namespace {

struct VolumeKind {
    const char* name; // as case_volume.sh takes it
    unsigned long long seed;
};

void PrintTo(const VolumeKind& kind, std::ostream* out)
{
    *out << kind.name;
}

std::string fromEnvironment(const char* variable, const std::string& fallback)
{
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

struct Outcome {
    int exitStatus = -1;
    std::string output;
};

// Runs a command with stdout and stderr in one pipe.
Outcome runMerged(const std::vector<std::string>& command)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    Outcome outcome;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
        outcome.output.append(buffer, std::size_t(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

class DryRunOnEveryVolume : public testing::TestWithParam<VolumeKind> { };

TEST_P(DryRunOnEveryVolume, PredictsTheRealRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a " << GetParam().name << " volume (unshare -m, losetup)";
    const std::string seed = fromEnvironment("MARV_DIFFERENTIAL_SEED", std::to_string(GetParam().seed));
    const std::string batches = fromEnvironment("MARV_DIFFERENTIAL_BATCHES", "200");
    const Outcome outcome = runMerged({"unshare", "-m", "bash", MARV_CASE_VOLUME_SCRIPT, GetParam().name,
                                       MARV_DIFFERENTIAL_DRIVER, "--seed", seed, "--batches", batches});
    if (outcome.exitStatus == 77)
        GTEST_SKIP() << "cannot mount a " << GetParam().name << " volume here: " << outcome.output;
    EXPECT_EQ(outcome.exitStatus, 0) << "replay with MARV_DIFFERENTIAL_SEED=" << seed << "\n" << outcome.output;
    RecordProperty("outcome", outcome.output);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DryRunOnEveryVolume,
                         testing::Values(VolumeKind{"ext4", 11}, VolumeKind{"tmpfs", 12}, VolumeKind{"exfat", 13},
                                         VolumeKind{"vfat", 14}, VolumeKind{"ntfs", 15}, VolumeKind{"xfs", 16},
                                         VolumeKind{"btrfs", 17}, VolumeKind{"sshfs", 18}),
                         [](const testing::TestParamInfo<VolumeKind>& info) { return std::string(info.param.name); });

} // namespace
} // namespace marv::test
