// The listing rule on its own, without a list to keep: which entries of the
// current directory the mask list selects, and the order they are shown in.
// The window's list and the command line keep their names packed
// (core/NameList.h).
//
//   NameList names;
//   listCurrentDirectoryInto(names, splitMaskList("*.jpg;*.png"));
#pragma once

#include "core/NameList.h"
#include "volumes/DirectoryModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace marv {

// Entries at positions 0..99 list quickly; the one that takes position 100
// turns the busy signal on.
inline constexpr std::size_t kBusyFromCount = 101;

// How much the list can take. It is full at 8,388,608 (2^23) entries, or once
// its names come to 1 GiB (2^30 bytes) together, whichever is first: a
// million files fit with eight mask parts matching each, and a million names
// of the longest kind (255 bytes) with four. So an absurd mask list (65,000
// "*" parts) ends with the list full, after about a second and a few hundred
// megabytes, instead of growing until memory runs out.
struct ListLimit {
    std::size_t entries = std::size_t(1) << 23;
    std::size_t nameBytes = std::size_t(1) << 30;
};

// The listing rule on its own: entries of the kind File (EntryKind.h), no
// hidden names (core/HiddenName.h); one entry per matching mask part; sorted with
// A-Z folded, ties by bytes. Lists the current directory into `entries`
// (emptied first). One pass over the directory for all parts, then one
// sort. `busy` is called with true when the 101st entry is taken (it lands
// at position 100 of the sorted list) and with false at the end, also when
// listing fails; it is not called for shorter lists.
// Raises EOutOfResources ("Unable to insert a line") when the list cannot
// take another entry: `limit` is reached, or memory runs out. `entries` then
// keeps the entries taken so far, sorted: the matching names in the order
// the directory gave them, up to the limit. Raises EInOutError when the
// directory cannot be read, and `entries` is left empty.
void listCurrentDirectoryInto(NameList& entries, const std::vector<std::string>& maskParts,
                              const std::function<void(bool)>& busy = {}, ListLimit limit = {});

// The same packed, and in `inodes` the inode number (d_ino) each entry had
// in the listing, at the same positions: what the batch journal keeps,
// without a second pass over the directory. A full list keeps as many
// inode numbers as entries.
void listCurrentDirectoryInto(NameList& entries, std::vector<std::uint64_t>& inodes,
                              const std::vector<std::string>& maskParts, const std::function<void(bool)>& busy = {},
                              ListLimit limit = {});

// The same, and in the one pass over the directory every name it holds but
// "." and ".." (hidden ones, folders and names no mask takes too) handed to
// `model`, prepared by the caller (DirectoryModel::prepare): the dry run
// then reads the directory once. False when a mask list that takes nothing
// left the directory unread: the model then has no names and reads them
// itself (DirectoryModel::readDirectory).
[[nodiscard]] bool listCurrentDirectoryInto(NameList& entries, const std::vector<std::string>& maskParts,
                                            DirectoryModel& model);

// The same rule over `names` already known to be of a listed type (see
// DirectoryPass.h), in the order the directory gave them: the masks choose,
// the busy signal and the limit work as above. Nothing is read from disk.
// It keeps the bytes of `names` and only chooses and orders its entries, so
// no name is copied.
void listNamesInto(NameList& entries, const std::vector<std::string>& maskParts, NameList names,
                   const std::function<void(bool)>& busy = {}, ListLimit limit = {});

// The order of the list: bytes compared with A-Z folded to a-z, ties by the
// bytes themselves, so equal lists always come out in one order.
[[nodiscard]] bool listOrderLess(const std::string& left, const std::string& right);

} // namespace marv
