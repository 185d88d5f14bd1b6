// The listing rule on its own, without a list to keep: which entries of the
// current directory the mask list selects, and the order they are shown in.
//
//   const std::vector<std::string> names = listCurrentDirectory(splitMaskList("*.jpg;*.png"));
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace marv {

// Entries at positions 0..99 list quickly; the one that takes position 100
// turns the busy signal on.
inline constexpr std::size_t kBusyFromCount = 101;

// The listing rule on its own: plain files and links that do not lead to a
// directory, no hidden names; one entry per matching mask part; sorted with
// A-Z folded, ties by bytes. Lists the current directory.
// One pass over the directory for all parts, then one sort. `busy` is called
// with true when the 101st entry is taken (it lands at position 100 of the
// sorted list) and with false at the end, also when listing fails; it is not
// called for shorter lists. Raises EInOutError when the directory cannot be read.
std::vector<std::string> listCurrentDirectory(const std::vector<std::string>& maskParts,
                                              const std::function<void(bool)>& busy = {});

// Whether the entry `name` of the open directory `dirFd` is listed, given the
// type its directory entry reports (d_type). Only DT_LNK and DT_UNKNOWN cost a
// look-up: links are followed to see whether they lead to a directory.
bool isListedEntryType(int dirFd, const char* name, unsigned char dType);

// The order of the list: bytes compared with A-Z folded to a-z, ties by the
// bytes themselves, so equal lists always come out in one order.
bool listOrderLess(const std::string& left, const std::string& right);

} // namespace marv
