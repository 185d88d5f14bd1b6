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
#include "core/Phrase.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace marv {

enum class StateEntry { Folder, File };

struct StateFaultFound;

// Why a state folder or file is not used.
enum class StateFault {
    None,
    SymbolicLink,
    WrongKind,      // a folder that is not one, a file that is not a regular file
    OtherOwner,     // `number`: its owner's uid
    GroupWritable,
    WorldWritable,
    HardLinks,      // `number`: its count of links
};

// A state folder or file that is not used, and why.
struct [[nodiscard]] StateRefusal {
    StateEntry kind = StateEntry::File;
    std::string path;
    StateFault fault = StateFault::None; // None: nothing refused
    std::uint64_t number = 0;

    explicit operator bool() const { return fault != StateFault::None; }
    void take(const StateFaultFound& found);
    // "the state file PATH is owned by user 65534, not by user 0, so it is
    // not used" (the path escaped for display), to be given in the user's
    // language; text() is it in English.
    [[nodiscard]] Phrase words() const;
    [[nodiscard]] std::string text() const { return english(words()); }
};

// Why `info` (from fstat) is not the effective user's own `kind` of entry;
// None when it is. A file that is not a regular one is not refused here:
// its reader tells it as damage.
struct StateFaultFound {
    StateFault fault = StateFault::None;
    std::uint64_t number = 0;
};
[[nodiscard]] StateFaultFound notOwnReason(const struct stat& info, StateEntry kind);

inline void StateRefusal::take(const StateFaultFound& found)
{
    fault = found.fault;
    number = found.number;
}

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
