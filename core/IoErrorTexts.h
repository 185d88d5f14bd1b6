// Error codes and the texts users see for them: the mapping from this
// system's errno values onto the program's message codes the texts are keyed
// by, the message table, and the closing-period rule of the error display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marv {

namespace ErrorCode {
inline constexpr std::int32_t FileNotFound = 2;
inline constexpr std::int32_t PathNotFound = 3; // shown as "Invalid filename"
inline constexpr std::int32_t TooManyOpenFiles = 4;
inline constexpr std::int32_t AccessDenied = 5;
inline constexpr std::int32_t AlreadyExists = 183;
}

// The message code for an errno value (the table is in the .cpp); 0 for 0,
// and the negative errno for one without a row, which no message code is.
std::int32_t messageCodeFromErrno(int errnoValue);

// "File not found", "Invalid filename", ..., "I/O error %d" for any other code.
[[nodiscard]] std::string ioErrorText(std::int32_t code);

// The text the central exception display shows for a message: a "." is
// appended when the message is not empty and its last byte is above 46.
[[nodiscard]] std::string displayText(std::string_view message);

} // namespace marv
