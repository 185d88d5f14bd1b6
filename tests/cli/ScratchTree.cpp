#include "ScratchTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace marv::test {

ScratchTree::ScratchTree()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/marv-cli-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchTree::~ScratchTree()
{
    std::error_code ignored;
    ::chmod(m_path.c_str(), 0700);
    std::filesystem::remove_all(m_path, ignored);
}

void ScratchTree::add(const TreeEntry& entry)
{
    const std::string full = m_path + "/" + entry.name;
    switch (entry.kind) {
    case EntryKind::File: {
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, entry.name.data(), entry.name.size()) != ssize_t(entry.name.size()))
            throw std::runtime_error("cannot create " + full);
        ::close(fd);
        break;
    }
    case EntryKind::Directory:
        if (::mkdir(full.c_str(), 0755) != 0)
            throw std::runtime_error("cannot create " + full);
        break;
    case EntryKind::DanglingLink:
        if (::symlink(("missing-" + entry.name).c_str(), full.c_str()) != 0)
            throw std::runtime_error("cannot create " + full);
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
    DIR* directory = ::opendir(m_path.c_str());
    if (directory == nullptr)
        throw std::runtime_error("cannot read " + m_path);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = m_path + "/" + name;
        struct stat info {};
        ::lstat(full.c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            state[name] = "dir";
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(full.c_str(), target, sizeof target);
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
