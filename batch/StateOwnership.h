// Only the program's own state is obeyed, as ssh and gpg do with theirs: the
// state folder (journals, step logs) and every file in it are used only when
// they belong to the effective user, are writable by nobody else, are no
// symbolic link, and (files) have one name only. Anything else was put there
// by someone who could make the next batch, repair or undo rename the user's
// files as they chose: it is refused whole, with its path and the reason.
//
//   if (const StateRefusal refused = checkStateFolder(folder)) { tell(refused.text()); return; }
//   StateRefusal refused;
//   Result<FileDescriptor> file = openStateFile(path, O_RDONLY, refused); // refused: not used
//
// The checks are made on the open descriptor (fstat), never on a path that
// could be swapped between the look and the use.
#pragma once

#include "core/FileDescriptor.h"

#include <string>
#include <sys/stat.h>

namespace marv {

enum class StateEntry { Folder, File };

// A state folder or file that is not used, and why.
struct [[nodiscard]] StateRefusal {
    StateEntry kind = StateEntry::File;
    std::string path;
    std::string reason; // e.g. "is owned by user 65534, not by user 0"; empty: nothing refused

    explicit operator bool() const { return !reason.empty(); }
    // "the state file PATH is owned by user 65534, not by user 0, so it is not used"
    // (the path escaped for display)
    [[nodiscard]] std::string text() const;
};

// Why `info` (from fstat) is not the effective user's own `kind` of entry;
// empty when it is. A file that is not a regular one is not refused here:
// its reader tells it as damage.
[[nodiscard]] std::string notOwnReason(const struct stat& info, StateEntry kind);

// Checks the state folder `folder` (by opening it with O_NOFOLLOW). A missing
// folder, or one that cannot be looked at, is no refusal: whoever makes it
// later checks it again (makeStateFolder).
[[nodiscard]] StateRefusal checkStateFolder(const std::string& folder);

// Makes the missing folders of `folder` with mode 0700 and checks the last:
// the folder a batch writes into. A failure to make it is an errno value in
// the result; a folder that is not ours fills `refused`.
[[nodiscard]] Result<void> makeStateFolder(const std::string& folder, StateRefusal& refused);

// Opens the state file `path` with `flags` | O_NOFOLLOW | O_CLOEXEC (and
// O_NONBLOCK, so that a FIFO put there cannot hang us) and checks it. A file
// that is not ours fills `refused` and gives EPERM; a missing one ENOENT.
[[nodiscard]] Result<FileDescriptor> openStateFile(const std::string& path, int flags, StateRefusal& refused);

} // namespace marv
