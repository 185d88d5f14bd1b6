// The rule for names the lists never show: a leading ".". It also covers
// "." and "..". The file list, the directory list, the batch model (a new
// name that hides its file) and the command line's notes all ask it.
#pragma once

#include <string_view>

namespace marv {

[[nodiscard]] constexpr bool isHiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

} // namespace marv
