/*
 * Starts the running test program again, filtered to the current test, as user 65534, then waits
 * for it and turns a bad exit into a failure here. The child's effective user is no longer 0, so
 * the same call there returns false and the recursion ends.
 */
#include "dirlist_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace marv::test {

bool reranWithoutRoot()
{
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[PATH_MAX];
    // readlink() writes no terminator, so one byte is kept back for it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        ADD_FAILURE() << "cannot find this test program";
        return true;
    }
    self[length] = '\0';
    // argv points into these strings, so they must not change once it is filled.
    std::vector<std::string> args = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self, filter };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Its own trees go under a TMPDIR it may write.
    const testsupport::UnprivilegedTemporaryFolder temporary;
    // The new TMPDIR replaces the inherited one, which the loop leaves out.
    std::vector<std::string> variables{temporary.variable()};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "TMPDIR=", 7) != 0)
            variables.emplace_back(*variable);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    pid_t child = 0;
    if (const int error = ::posix_spawnp(&child, "setpriv", nullptr, nullptr, argv.data(), environment.data())) {
        ADD_FAILURE() << "cannot run setpriv: " << std::strerror(error);
        return true;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed when run as user 65534 (its output is above)";
    // True even after a failure, so that the caller does not go on to do the work as root.
    return true;
}

} // namespace marv::test
