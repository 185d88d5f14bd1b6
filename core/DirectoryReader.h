// The one way the program reads a directory: entry by entry, with the
// failure of the read told (readdir's errno, which a loop that only looks
// for nullptr takes for the end), and the stream closed on every way out.
//
//   Result<DirectoryReader> reader = DirectoryReader::open(".");
//   if (!reader)
//       return reader.failure();
//   MARV_TRY(reader->forEach([&](const dirent& entry) { use(entry.d_name); }));
//
// Entries come as the system gives them, "." and ".." included.
#pragma once

#include "core/FileDescriptor.h"
#include "core/Result.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <type_traits>
#include <utility>

namespace marv {

class DirectoryReader {
public:
    DirectoryReader() = default;
    DirectoryReader(DirectoryReader&& other) noexcept : m_dir(std::exchange(other.m_dir, nullptr)) { }
    DirectoryReader& operator=(DirectoryReader&& other) noexcept
    {
        if (this != &other) {
            closeStream();
            m_dir = std::exchange(other.m_dir, nullptr);
        }
        return *this;
    }
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;
    ~DirectoryReader() { closeStream(); }

    // The directory at `path` (relative to the current directory; "." for it).
    [[nodiscard]] static Result<DirectoryReader> open(const char* path)
    {
        Result<FileDescriptor> opened = openFile(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!opened)
            return opened.failure();
        return adopt(std::move(opened).value());
    }

    // The directory `directory` is open on; the reader takes it over.
    [[nodiscard]] static Result<DirectoryReader> adopt(FileDescriptor directory)
    {
        DIR* dir = ::fdopendir(directory.get());
        if (dir == nullptr)
            return lastErrno(); // `directory` closes it
        (void)directory.release(); // the stream owns it now
        DirectoryReader reader;
        reader.m_dir = dir;
        return reader;
    }

    // The descriptor the stream reads, for *at() calls on its entries.
    [[nodiscard]] int fd() const { return ::dirfd(m_dir); }

    // The next entry; nullptr at the end.
    [[nodiscard]] Result<const dirent*> next()
    {
        errno = 0;
        const dirent* entry = ::readdir(m_dir);
        if (entry == nullptr && errno != 0)
            return lastErrno();
        return entry;
    }

    // Calls `each(const dirent&)` for every entry left; `each` may return
    // false (bool) to end the read early, or nothing. The read's failure, if any.
    template <typename Each>
    [[nodiscard]] Result<void> forEach(Each&& each)
    {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(m_dir);
            if (entry == nullptr)
                return errno != 0 ? Result<void>(lastErrno()) : Result<void>();
            if constexpr (std::is_same_v<decltype(each(*entry)), bool>) {
                if (!each(*entry))
                    return {};
            } else {
                each(*entry);
            }
        }
    }

private:
    void closeStream()
    {
        if (m_dir != nullptr)
            ::closedir(m_dir);
        m_dir = nullptr;
    }

    DIR* m_dir = nullptr;
};

} // namespace marv
