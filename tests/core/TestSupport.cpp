/*
 * Gives tests files to write, read and list, a current directory that lasts for a scope, and child
 * processes whose output can be read while they run. Set-up steps that fail throw
 * std::runtime_error with the text of errno, while readFile answers a file it cannot open with
 * nullopt. A child's stdout and stderr share one pipe: readLine takes lines from it as they come,
 * and finish drains the rest, reaps the child and returns the whole output, lines already taken
 * included.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace marv::test {

namespace {

// Reads errno, so it has to come straight after the call that failed.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

// The old directory is opened before chdir, since "." names the new one afterwards; holding a
// descriptor means the way back does not depend on a path.
CurrentDirectoryScope::CurrentDirectoryScope(const std::string& path)
    : m_previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (::chdir(path.c_str()) != 0)
        fail("chdir " + path);
}

CurrentDirectoryScope::~CurrentDirectoryScope()
{
    if (m_previous >= 0) {
        [[maybe_unused]] const int ignored = ::fchdir(m_previous);
        ::close(m_previous);
    }
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        fail("write " + path);
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    // An empty file inserts nothing and sets failbit on content, but str() still gives "", so an
    // empty file stays distinct from nullopt.
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> listDirectory(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        fail("opendir " + path);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives names in no set order; sorting lets tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string describeDirectory(const std::string& path)
{
    std::string description;
    for (const std::string& name : listDirectory(path)) {
        if (!description.empty())
            description += ' ';
        struct stat info {};
        // lstat does not follow links, so a link to a directory is not shown as "name/". A file
        // "a" holding "1" beside a directory "d" gives "a=1 d/".
        if (::lstat((path + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            description += name + "/";
        else
            description += name + "=" + readFile(path + "/" + name).value_or("?");
    }
    return description;
}

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        fail("pipe");
    // The given entries replace inherited ones of the same name.
    std::vector<std::string> envStrings = environment;
    for (char** e = environ; *e; ++e) {
        const std::string inherited = *e;
        // The "=" stays in the name, so a given "PATH=x" replaces "PATH=y" but not "PATHS=y".
        const std::string name = inherited.substr(0, inherited.find('=') + 1);
        const bool replaced = std::any_of(environment.begin(), environment.end(),
                                          [&](const std::string& entry) { return entry.rfind(name, 0) == 0; });
        if (!replaced)
            envStrings.push_back(inherited);
    }
    // These pointers reach into envStrings, which must not change from here until the exec.
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid < 0)
        fail("fork");
    // The copies dup2 makes stay open across the exec, while both original pipe ends close there
    // through O_CLOEXEC.
    if (m_pid == 0) {
        ::dup2(pipeEnds[1], 1);
        ::dup2(pipeEnds[1], 2);
        ::execvpe(argp[0], argp.data(), envp.data());
        // Reached only when the exec failed, which the test then sees as exit code 127. _Exit runs
        // no exit handlers and flushes no stdio buffers copied from the parent.
        std::_Exit(127);
    }
    ::close(pipeEnds[1]);
    // The parent's write end is closed by now; while it was open, read could never report the end
    // of the output.
    m_output = pipeEnds[0];
}

ChildProcess::~ChildProcess()
{
    // finish sets m_pid to -1, so only a child not yet waited for is killed, and killing it first
    // keeps finish from waiting out a long run.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        finish();
    }
}

// With output "ready 7\nok", the first call gives "ready 7" and the second nullopt; the unfinished
// "ok" stays in m_buffer for finish.
std::optional<std::string> ChildProcess::readLine()
{
    for (;;) {
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            m_consumed += line + "\n";
            return line;
        }
        char chunk[4096];
        const ssize_t got = m_output >= 0 ? ::read(m_output, chunk, sizeof chunk) : 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

// Drains the pipe before waitpid, because a child blocked on a full pipe would not exit. A second
// call returns the same output, but exitCode -1.
ProcessResult ChildProcess::finish()
{
    ProcessResult result;
    if (m_output >= 0) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(m_output, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
        ::close(m_output);
        m_output = -1;
    }
    if (m_pid > 0) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.output = m_consumed + m_buffer;
    return result;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    ChildProcess child(argv, environment);
    return child.finish();
}

std::vector<std::string> tracedChildEnvironment()
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The added option goes last, where it overrides an earlier setting: "verbosity=1" becomes
    // "verbosity=1:detect_leaks=0".
    std::string options = asan && *asan ? std::string(asan) + ":detect_leaks=0" : "detect_leaks=0";
    return {"ASAN_OPTIONS=" + options};
}

} // namespace marv::test
