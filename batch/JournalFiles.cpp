/*
 * Byte-level helpers: a checksum, fixed-width numbers, folder creation, and whole-buffer reads and
 * writes that retry when a signal interrupts them and return other errors as errno.
 */
#include "batch/JournalFiles.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace marv {

std::uint32_t crc32Of(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        ::crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Writes the low `width` bytes, lowest first: 0x1234 in width 2 becomes 34 12. Higher bytes are
// dropped silently, and width may not exceed 8.
void putLittleEndian(char* at, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t getLittleEndian(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    // Without the cast to unsigned char, a byte from 0x80 up could sign-extend and set every
    // higher bit.
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

Result<void> makeFolders(const std::string& folder)
{
    // Starting at 1 skips a leading '/': "/a/b" makes "/a", then "/a/b".
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string prefix = folder.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return lastErrno();
        if (end == std::string::npos)
            return {};
    }
}

Result<void> writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastErrno();
        }
        // write() may take fewer bytes than offered; the rest goes round again.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> readAll(int fd, std::string& bytes)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return lastErrno();
    // The size is only a hint for the allocation; reading goes on to end of file and appends to
    // what `bytes` already holds.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return lastErrno();
        }
        if (got == 0)
            return {};
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace marv
