/*
 * Runs a test body without root's rights by forking a child that gives them up, and brings its
 * verdict back as text through a pipe. An empty string means success on both ways through, and
 * standard exceptions become text as well. A process that is not root runs the body in place.
 */
#include "filelist_fixture.h"

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace marv::test {

std::vector<std::string> sortedBytes(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::string runUnprivileged(const std::function<std::string()>& body)
{
    const auto guarded = [&body]() -> std::string {
        try {
            return body();
        } catch (const std::exception& error) {
            return std::string("exception: ") + error.what();
        }
    };
    if (::geteuid() != 0)
        return guarded();

    // Its own trees go under a TMPDIR it may write.
    const testsupport::UnprivilegedTemporaryFolder temporary;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(channel[0]);
        std::string outcome;
        constexpr unsigned id = testsupport::kUnprivilegedId;
        // Groups go first: once the user id is dropped, the process may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0
            || ::setenv("TMPDIR", temporary.path().c_str(), 1) != 0)
            outcome = "could not drop root";
        else
            outcome = guarded();
        // Success travels as "ok", so that a child that wrote nothing is not taken for one that
        // succeeded.
        if (outcome.empty())
            outcome = "ok";
        (void)!::write(channel[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string outcome;
    char buffer[4096];
    ssize_t got;
    // Reading to the end comes before waiting, or a child blocked on a full pipe would never exit.
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        outcome.append(buffer, std::size_t(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return "child ended abnormally";
    return outcome == "ok" ? std::string() : (outcome.empty() ? std::string("child said nothing") : outcome);
}

} // namespace marv::test
