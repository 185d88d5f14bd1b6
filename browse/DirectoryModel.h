// A model of the current directory for a dry run: the names it holds and
// what a rename would do to them, so that a batch can be played without
// touching the disk.
#pragma once

#include "browse/Volumes.h"
#include "core/RenameOperation.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace marv {

class DirectoryModel {
public:
    // Reads every name of the current directory (hidden ones, directories and
    // special files included: they all take a name) and the rules that
    // decide a rename there: letter case, name length, write access, names
    // with something mounted on them. `directory` is its absolute path.
    // Returns the errno value when the directory cannot be read, else 0.
    int readCurrentDirectory(const std::string& directory, CaseRule caseRule);

    // What renameEntry(listedName, newName) would give back, checked in the
    // order in which the rename operation and the kernel check; on success
    // the model takes the new name in place of the old one.
    RenameResult rename(const std::string& listedName, const std::string& newName);

private:
    bool holds(const std::string& name) const;
    // The name as the directory stores it, for a name that holds() accepts.
    const std::string& storedSpelling(const std::string& name) const;
    std::string keyOf(const std::string& name) const;
    int permissionErrorFor(const std::string& listedName) const;

    CaseRule m_caseRule = CaseRule::Sensitive;
    std::unordered_map<std::string, std::string> m_names; // key (case-folded where case is ignored) -> stored name
    long m_nameMax = 255;
    int m_writeError = 0;     // EROFS or EACCES from an access check of the directory
    bool m_sticky = false;    // a sticky directory not owned by us: only our own files may move
    std::unordered_set<std::string> m_mountedOn; // names in the directory that are mount points
};

} // namespace marv
