// Temporary directory trees for the command-line tests: built from a list
// of entries, read back as a sorted list, removed at the end.
#pragma once

#include "support/ScratchDirectory.h"

#include <map>
#include <string>
#include <vector>

namespace marv::test {

enum class EntryKind { File, Directory, DanglingLink };

struct TreeEntry {
    std::string name;
    EntryKind kind = EntryKind::File;
};

// What a directory holds: name -> what it is ("file:<content>", "dir", "link:<target>").
using TreeState = std::map<std::string, std::string>;

class ScratchTree : public testsupport::ScratchDirectory {
public:
    // Under $TMPDIR, or under a given parent (a mounted volume, say).
    using testsupport::ScratchDirectory::ScratchDirectory;

    // Each file's content is its own name, so a lost or overwritten file shows.
    void add(const TreeEntry& entry);
    void addAll(const std::vector<TreeEntry>& entries);
    TreeState state() const;
};

} // namespace marv::test
