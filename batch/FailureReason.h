// Why a rename failed, in plain words, for the person who asked for it: the
// window's "Show Details..." and the command line's message, after the
// system's own description. A name the volume refuses is told by the same
// table of volume rules the batch model predicts with, so that the dry run,
// the window and the command line give one reason for one refusal.
//
//   english(failureReason("/media/stick", "a.txt", "a:b.txt", ENOENT))
//       // "This volume does not accept ':' in names." on exfat-fuse
//   english(failureReason("/home/ann", "IMG_0001.JPG", "IMG_0002.JPG", EEXIST))
//       // "A file named 'IMG_0002.JPG' is already in this folder."
//
// Names in the sentences are escaped as every shown name is (NameDisplay.h).
#pragma once

#include "core/Phrase.h"

#include <string>
#include <string_view>

namespace marv {

struct UndoFailure;
struct VolumeRules;

// The reason one rename of `listedName` to `newName` failed with
// `errnoValue` (0: no system call was made, or its answer is not known), on
// a volume with `rules`: one sentence ending in ".", as a phrase for the
// caller to give in the user's language; empty where the system's
// description is all there is to say.
[[nodiscard]] Phrase failureReason(const VolumeRules& rules, std::string_view listedName, std::string_view newName,
                                   int errnoValue);

// The same with the rules of the volume that holds `directory` (absolute),
// read from the mount table.
[[nodiscard]] Phrase failureReason(const std::string& directory, std::string_view listedName,
                                   std::string_view newName, int errnoValue);

// Why an undo stopped where it did: the file the batch renamed gone or
// replaced, its old name taken, another folder, or the rename's own failure.
[[nodiscard]] Phrase undoFailureReason(const std::string& directory, const UndoFailure& failure);

} // namespace marv
