/*
 * Lays out entries in a scratch directory and reads its top level back into a sorted map, so two
 * states compare equal whatever order readdir gives.
 */
#include "ScratchTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace marv::test {

void ScratchTree::add(const TreeEntry& entry)
{
    switch (entry.kind) {
    case EntryKind::File:
        file(entry.name, 0644, entry.name);
        break;
    case EntryKind::Directory:
        directory(entry.name);
        break;
    case EntryKind::DanglingLink:
        // The entry "a" points to "missing-a", so it dangles as long as no entry has that name.
        symlink("missing-" + entry.name, entry.name);
        break;
    }
}

void ScratchTree::addAll(const std::vector<TreeEntry>& entries)
{
    for (const TreeEntry& entry : entries)
        add(entry);
}

TreeState ScratchTree::state() const
{
    TreeState state;
    DIR* directory = ::opendir(path().c_str());
    if (directory == nullptr)
        throw std::runtime_error("cannot read " + path());
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        // Other names with a leading dot stay in, so a leftover hidden file shows in a comparison.
        if (name == "." || name == "..")
            continue;
        const std::string full = path() + "/" + name;
        // lstat does not follow links, so a dangling one is still seen as a link.
        struct stat info {};
        ::lstat(full.c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            // A subdirectory is not entered: changes inside it leave the state equal.
            state[name] = "dir";
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(full.c_str(), target, sizeof target);
            // readlink adds no terminating zero, so its length bounds the text; on failure (-1)
            // the target is empty.
            state[name] = "link:" + std::string(target, length > 0 ? std::size_t(length) : 0);
        } else {
            std::string content;
            const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[4096];
            ssize_t got;
            while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
                content.append(buffer, std::size_t(got));
            if (fd >= 0)
                ::close(fd);
            state[name] = "file:" + content;
        }
    }
    ::closedir(directory);
    return state;
}

} // namespace marv::test
