// Scratch directories for the file list's tests: a unique tree per test,
// helpers that make every kind of entry, and running a piece of a test
// without root's privileges.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace marv::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// at the end; the process's current directory is put back first.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // The directory in the form getcwd() reports it.
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    void file(const std::string& name, unsigned mode = 0644) const;
    void files(const std::vector<std::string>& names) const;
    void directory(const std::string& name) const;
    void symlink(const std::string& target, const std::string& name) const;
    void fifo(const std::string& name) const;
    void socket(const std::string& name) const;

    // The plain names in the directory, sorted by bytes (what is really there).
    std::vector<std::string> namesOnDisk(const std::string& sub = {}) const;

private:
    std::string m_path;
    std::string m_startDirectory;
};

// The process's current directory, or "" when it cannot be had.
std::string processDirectory();

// Runs `body` in a child process as user and group 65534 without
// supplementary groups (as `setpriv --reuid=65534 --regid=65534
// --clear-groups` does) when running as root, else in this process.
// `body` returns "" on success or a description of what went wrong.
std::string runUnprivileged(const std::function<std::string()>& body);

// Sorted copy, for comparing with namesOnDisk().
std::vector<std::string> sortedBytes(std::vector<std::string> names);

} // namespace marv::test
