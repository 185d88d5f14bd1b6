// A model of the current directory for a dry run (and the window's preview):
// the names it holds and what a rename would do to them, by the rules of the
// volume that holds it, so that a batch can be played without touching the
// disk.
//
//   DirectoryModel model;
//   if (const int error = model.readCurrentDirectory(currentDirectory())) fail(error);
//   const ModelledRename planned = model.rename("IMG.jpg", ".jpg");   // ok, becomes hidden
#pragma once

#include "volumes/VolumeRules.h"
#include "volumes/Volumes.h"
#include "core/RenameOperation.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace marv {

enum class Visibility { StaysListed, BecomesHidden };

struct [[nodiscard]] ModelledRename {
    RenameResult result;
    // A rename that succeeds to a hidden name takes the file out of the list for good.
    Visibility visibility = Visibility::StaysListed;
};

class DirectoryModel {
public:
    // Reads every name of the current directory (hidden ones, directories and
    // special files included: they all take a name) and the rules that
    // decide a rename there: the volume's naming rules, write access, names
    // with something mounted on them. `directory` is its absolute path; the
    // volume comes from `mounts`. Returns the errno value when the directory
    // cannot be read, else 0.
    [[nodiscard]] int readCurrentDirectory(const std::string& directory, const std::vector<MountEntry>& mounts,
                                           const VolumeProbe& probe);
    // The same with this process's mount table and the system's probe.
    [[nodiscard]] int readCurrentDirectory(const std::string& directory);

    // What renameEntry(listedName, newName) would give back, checked in the
    // order in which the rename operation and the volume check; on success
    // the model takes the new name in place of the old one. Asks the disk
    // only about a file that a rename would move, and only where the volume
    // can hold immutable or append-only files or the directory is sticky
    // (one statx call).
    [[nodiscard]] ModelledRename rename(const std::string& listedName, const std::string& newName);

private:
    [[nodiscard]] bool folds() const { return m_rules.folding != CaseFolding::None; }
    [[nodiscard]] std::string keyOf(const std::string& name) const;
    // The stored spelling of the entry that `name` finds, or null.
    [[nodiscard]] const std::string* entryFor(const std::string& name) const;
    void take(const std::string& listedName, const std::string& newName);
    [[nodiscard]] int refusalOfFile(const std::string& listedName) const;

    VolumeRules m_rules {};
    // Case-sensitive volumes: the names. Others: folded key -> stored spelling.
    std::unordered_set<std::string> m_names;
    std::unordered_map<std::string, std::string> m_spellingOf;
    int m_writeError = 0;  // EROFS or EACCES from an access check of the directory
    bool m_sticky = false; // a sticky directory not owned by us: only our own files may move
    bool m_asksAttributes = true; // the volume reports immutable and append-only files
    std::unordered_set<std::string> m_mountedOn; // names in the directory that are mount points
};

} // namespace marv
