// The bytes and folders the journal files share (the batch journal and the
// step log): CRC-32, little-endian integers, whole reads and writes, and the
// folders made with mode 0700.
//
//   makeFolders("/home/u/.local/state/marvolettiskand");
//   putLittleEndian(header + 8, version, 4);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marv {

// zlib's CRC-32 of `bytes`.
[[nodiscard]] std::uint32_t crc32Of(std::string_view bytes);

void putLittleEndian(char* at, std::uint64_t value, std::size_t width);
[[nodiscard]] std::uint64_t getLittleEndian(std::string_view bytes, std::size_t at, std::size_t width);

// mkdir -p with mode 0700 for the folders that are missing; existing ones keep
// their mode, as the XDG rules ask. Raises EInOutError when one cannot be made.
void makeFolders(const std::string& folder);

// 0 or an errno value.
[[nodiscard]] int writeAll(int fd, std::string_view bytes);
[[nodiscard]] int readAll(int fd, std::string& bytes);

} // namespace marv
