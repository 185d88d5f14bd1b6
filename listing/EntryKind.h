// Which list a directory entry belongs in, by its type: the file list takes
// plain files and links that do not lead to a directory (dangling ones
// included), the directory list subdirectories and links that lead to one;
// FIFOs, sockets and devices go in neither. The listing and the directory
// pass both decide by this one rule.
//
//   if (entryKindOf(dirfd(stream), entry->d_name, entry->d_type) == EntryKind::File) take(entry->d_name);
#pragma once

namespace marv {

enum class EntryKind { Subdirectory, File, Neither };

// The kind of the entry `name` of the open directory `dirFd`, given the type
// its directory entry reports (d_type). Only DT_LNK and DT_UNKNOWN cost a
// look-up: a link is followed once, and what it leads to decides for both
// lists. An entry gone since it was read is Neither.
[[nodiscard]] EntryKind entryKindOf(int dirFd, const char* name, unsigned char dType);

} // namespace marv
