// Helpers for the core's tests: scratch directories, file contents, listing,
// and child processes whose output the test reads.
#pragma once

#include "support/ScratchDirectory.h"

#include <optional>
#include <string>
#include <vector>

namespace marv::test {

// A fresh directory (mkdtemp) removed with all it holds on destruction.
using ScratchDirectory = testsupport::ScratchDirectory;

// Makes a directory the process's current one for its lifetime.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::string& path);
    ~CurrentDirectoryScope();
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

private:
    int m_previous;
};

void writeFile(const std::string& path, const std::string& content);
std::optional<std::string> readFile(const std::string& path);
// Entry names without "." and "..", sorted bytewise.
std::vector<std::string> listDirectory(const std::string& path);
// name=content for every file and name/ for every directory, sorted: one
// value that shows a whole directory.
std::string describeDirectory(const std::string& path);

bool onPath(const std::string& program);

struct ProcessResult {
    int exitCode = -1; // -1 when killed by a signal
    std::string output; // stdout and stderr together
};

// A child process whose stdout/stderr the test reads, started with extra
// environment entries ("NAME=value").
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // The next line of output without its newline; nullopt at the end.
    std::optional<std::string> readLine();
    // Reads the rest of the output and waits for the end.
    ProcessResult finish();

private:
    int m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
    std::string m_consumed;
};

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// Environment for a child that runs under ptrace (strace): a leak check after
// a sanitizer build cannot attach to a traced process.
std::vector<std::string> tracedChildEnvironment();

} // namespace marv::test
