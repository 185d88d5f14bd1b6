// A unique scratch directory for a test, shared by every test folder: made
// with mkdtemp, filled with files, directories and links, and removed with all
// it holds at the end, whatever permissions the test left on it. Plain C++.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marv::testsupport {

// A fresh directory under $TMPDIR (or /tmp, or a given parent), in the form
// getcwd() reports it. At the end the process's current directory is put
// back to what it was at the start and the tree is removed.
class ScratchDirectory {
public:
    ScratchDirectory();
    explicit ScratchDirectory(const std::string& parent);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    // Paths are relative to the directory; missing parents are made too.
    // Each throws std::runtime_error with errno's text when it fails.
    void file(const std::string& relative, unsigned mode = 0644, std::string_view content = {}) const;
    void files(const std::vector<std::string>& relatives) const;
    // An existing directory is accepted; `mode` is applied either way.
    void directory(const std::string& relative, unsigned mode = 0755) const;
    void symlink(const std::string& target, const std::string& relative) const;
    void fifo(const std::string& relative) const;
    void socket(const std::string& relative) const;

    // The names in the directory (or in `sub` below it) without "." and "..",
    // sorted by bytes: what is really there.
    std::vector<std::string> namesOnDisk(const std::string& sub = {}) const;

private:
    std::string m_path;
    std::string m_startDirectory;
};

// The user and group that permission tests drop to (as `setpriv --reuid=65534
// --regid=65534 --clear-groups` does).
constexpr unsigned kUnprivilegedId = 65534;

// A scratch folder that user 65534 owns, to be the TMPDIR of a test that
// drops to that user: $TMPDIR itself may be writable by root alone (mode
// 0755), and the trees such a test makes for itself go under its TMPDIR.
class UnprivilegedTemporaryFolder {
public:
    UnprivilegedTemporaryFolder();
    const std::string& path() const { return m_folder.path(); }
    // "TMPDIR=<path>", for a child's environment.
    std::string variable() const { return "TMPDIR=" + path(); }

private:
    ScratchDirectory m_folder;
};

// The process's current directory, or "" when it cannot be had.
std::string processDirectory();

// Removes `path` and everything below it, unlocking directories on the way;
// a missing path is not an error.
void removeTree(const std::string& path);

} // namespace marv::testsupport
