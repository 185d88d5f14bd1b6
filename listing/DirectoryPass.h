// One read of a directory that serves both lists: the subdirectories the
// directory list shows, and the entries of a type the file list may show, so
// that a change of directory reads the directory once, not once per list.
//
//   DirectoryPass pass = readDirectoryPass("/home/me/photos");
//   // pass.subdirectories -> the directory list's rows (sortSubdirectories)
//   // pass.files          -> listNamesInto(entries, maskParts, std::move(pass.files))
#pragma once

#include "core/NameList.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace marv {

struct DirectoryPass {
    std::string directory; // the path it was read at
    // Which directory was read, so that a list served later can tell
    // whether the path still leads to it.
    dev_t device = 0;
    ino_t inode = 0;
    bool identified = false;
    // Both in the order the directory gave them, hidden names left out.
    // Subdirectories and links that lead to one:
    std::vector<std::string> subdirectories;
    // Plain files and links that do not lead to a directory (dangling ones
    // included): what the file list's masks choose from, packed, since a
    // folder of photos holds a million of them.
    NameList files;
    // errno when the directory could not be read to its end, else 0; the
    // names read before the failure stay.
    int readError = 0;
};

// One readdir pass over `directory`. Costs a stat only for links and for
// entries whose type the file system does not report.
[[nodiscard]] DirectoryPass readDirectoryPass(const std::string& directory);

// Whether `pass` was read from the directory that is the process's current
// directory now (same device and inode).
[[nodiscard]] bool describesCurrentDirectory(const DirectoryPass& pass);

} // namespace marv
