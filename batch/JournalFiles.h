// The bytes and folders the journal files share (the batch journal and the
// step log): CRC-32, little-endian integers, whole reads and writes, and the
// folders made with mode 0700.
//
//   MARV_TRY(makeFolders("/home/u/.local/state/marvolettiskand"));
//   putLittleEndian(header + 8, version, 4);
#pragma once

#include "core/Result.h"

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
// their mode, as the XDG rules ask. The errno value of the first that cannot be made.
[[nodiscard]] Result<void> makeFolders(const std::string& folder);

// The whole of `bytes` written to `fd`, the whole of the file read into
// `bytes`: EINTR is tried again, any other failure ends them.
[[nodiscard]] Result<void> writeAll(int fd, std::string_view bytes);
[[nodiscard]] Result<void> readAll(int fd, std::string& bytes);

} // namespace marv
