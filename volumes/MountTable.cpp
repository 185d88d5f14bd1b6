// The mount table through libmount: the kernel's mountinfo text, escapes
// decoded, read without looking at any mount.
#include "volumes/Volumes.h"

#include <cstdio>
#include <libmount.h>
#include <memory>
#include <sys/sysmacros.h>

namespace marv {
namespace {

// libmount counts references to a table: mnt_new_table() hands over the first one, and dropping it
// frees the table along with the entries nothing else holds.
struct TableUnref {
    void operator()(libmnt_table* table) const { ::mnt_unref_table(table); }
};
struct IterFree {
    void operator()(libmnt_iter* iter) const { ::mnt_free_iter(iter); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Table = std::unique_ptr<libmnt_table, TableUnref>;

// libmount returns null for a field an entry lacks, and building a std::string from null is
// undefined, so null becomes an empty string.
std::string text(const char* value)
{
    return value == nullptr ? std::string() : std::string(value);
}

// Copies every field into strings of its own, so the result outlives the table. The table must not
// be null; a failed iterator allocation gives an empty list.
std::vector<MountEntry> entriesOf(const Table& table)
{
    std::vector<MountEntry> entries;
    const std::unique_ptr<libmnt_iter, IterFree> iter(::mnt_new_iter(MNT_ITER_FORWARD));
    if (!iter)
        return entries;
    entries.reserve(std::size_t(::mnt_table_get_nents(table.get())));
    // Borrowed from the table on each step, so it is never unreferenced here.
    libmnt_fs* fs = nullptr;
    // 0 means an entry was fetched; both the end of the table and an error stop the loop.
    while (::mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        MountEntry entry;
        const dev_t device = ::mnt_fs_get_devno(fs);
        // Major 8 and minor 1 give "8:1".
        entry.deviceId = std::to_string(major(device)) + ":" + std::to_string(minor(device));
        entry.root = text(::mnt_fs_get_root(fs));
        entry.mountPoint = text(::mnt_fs_get_target(fs));
        // These options belong to this one mount; superOptions below belong to the file system,
        // shared by all its mounts.
        entry.mountOptions = text(::mnt_fs_get_vfs_options(fs));
        entry.fsType = text(::mnt_fs_get_fstype(fs));
        entry.source = text(::mnt_fs_get_source(fs));
        entry.superOptions = text(::mnt_fs_get_fs_options(fs));
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

std::vector<MountEntry> parseMountEntries(std::string_view mountInfoText)
{
    // An empty view may hold a null pointer, which fmemopen takes as a request for a buffer of its
    // own.
    if (mountInfoText.empty())
        return {};
    // libmount reads streams; fmemopen lends it the text without a copy.
    const std::unique_ptr<std::FILE, FileClose> stream(
        ::fmemopen(const_cast<char*>(mountInfoText.data()), mountInfoText.size(), "r"));
    const Table table(::mnt_new_table());
    if (!stream || !table || ::mnt_table_parse_stream(table.get(), stream.get(), "mountinfo text") != 0)
        return {};
    return entriesOf(table);
}

// Lists the mounts of this process's own mount namespace. A failed read also gives an empty list,
// so callers cannot tell the two apart.
std::vector<MountEntry> readMountEntries()
{
    const Table table(::mnt_new_table());
    if (!table || ::mnt_table_parse_file(table.get(), "/proc/self/mountinfo") != 0)
        return {};
    return entriesOf(table);
}

} // namespace marv
