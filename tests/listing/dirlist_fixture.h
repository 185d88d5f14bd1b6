// Scratch trees for the directory list's and drive selector's tests, and
// running one test again without root's privileges.
#pragma once

#include "support/ScratchDirectory.h"

#include <string>

namespace marv::test {

// A fresh directory tree under $TMPDIR (or /tmp), in the form getcwd()
// reports it. At the end the process's current directory is put back and the
// tree is removed, whatever permissions the test left on it.
class TempTree : public testsupport::ScratchDirectory {
public:
    // Each makes the missing parents too. Paths are relative to the tree.
    void dir(const std::string& relative, unsigned mode = 0755) const { directory(relative, mode); }
    void link(const std::string& target, const std::string& relative) const { symlink(target, relative); }
};

using testsupport::processDirectory;

// When running as root, runs the current test again in a child under
// `setpriv --reuid=65534 --regid=65534 --clear-groups`, records a failure
// here if the child fails, and returns true: the caller returns at once.
// Otherwise (not root, or already the child) returns false and the caller
// does the work.
bool reranWithoutRoot();

} // namespace marv::test
