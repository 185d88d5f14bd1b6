/*
 * Builds a throwaway directory tree for a test and removes it again, even when parts of it were
 * locked by their mode bits. The helpers that fill the tree create missing parents first and
 * report trouble as non-fatal test failures, whereas the constructor throws. Tests that depend on
 * permission checks can rerun themselves as an ordinary user, because root bypasses those checks.
 */
#include "dirlist_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace marv::test {

namespace {

// The error is dropped because a missing parent makes the caller's own mkdir, fopen or symlink
// fail, and that failure is reported.
void makeParents(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
}

// Gives every directory below `path` its owner's permissions back, so that
// it can be removed.
void unlock(const std::string& path)
{
    ::chmod(path.c_str(), 0700);
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // is_directory and chmod both follow links, so without the second test a link to a
        // directory outside the tree would change that directory's mode.
        if (it->is_directory(error) && !it->is_symlink(error))
            ::chmod(it->path().c_str(), 0700);
    }
}

} // namespace

TempTree::TempTree()
{
    m_startDirectory = processDirectory();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/marv-folders.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    char resolved[PATH_MAX];
    // Symlinks are resolved so that m_path can be compared with what getcwd returns inside the
    // tree.
    if (::realpath(buffer.data(), resolved) == nullptr)
        throw std::runtime_error("realpath failed");
    m_path = resolved;
}

TempTree::~TempTree()
{
    if (!m_startDirectory.empty())
        (void)::chdir(m_startDirectory.c_str());
    // Two passes: a locked directory can only be opened once unlocked.
    unlock(m_path);
    unlock(m_path);
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

// An existing directory is accepted, and a mode other than 0755 is then applied to it. So
// dir("a/b") followed by dir("a", 0) locks a parent that already has its child; in the opposite
// order an ordinary user could not create b.
void TempTree::dir(const std::string& relative, unsigned mode) const
{
    const std::string full = *this / relative;
    makeParents(full);
    if (::mkdir(full.c_str(), 0755) != 0 && errno != EEXIST)
        ADD_FAILURE() << "mkdir " << full << ": " << std::strerror(errno);
    if (mode != 0755 && ::chmod(full.c_str(), mode) != 0)
        ADD_FAILURE() << "chmod " << full;
}

void TempTree::file(const std::string& relative) const
{
    const std::string full = *this / relative;
    makeParents(full);
    FILE* out = std::fopen(full.c_str(), "w");
    if (out == nullptr)
        ADD_FAILURE() << "create " << full;
    else
        std::fclose(out);
}

void TempTree::link(const std::string& target, const std::string& relative) const
{
    const std::string full = *this / relative;
    makeParents(full);
    if (::symlink(target.c_str(), full.c_str()) != 0)
        ADD_FAILURE() << "symlink " << full;
}

std::string processDirectory()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// True means the test has been dealt with here, passed or failed, and the caller must return at
// once. In the child the effective user is 65534, so the same call returns false and the body
// runs.
bool reranWithoutRoot()
{
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        ADD_FAILURE() << "cannot find this test program";
        return true;
    }
    self[length] = '\0';
    std::vector<std::string> args = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self, filter };
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (const int error = ::posix_spawnp(&child, "setpriv", nullptr, nullptr, argv.data(), environ)) {
        ADD_FAILURE() << "cannot run setpriv: " << std::strerror(error);
        return true;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed when run as user 65534 (its output is above)";
    return true;
}

} // namespace marv::test
