// The process's current directory, which the file list keeps equal to the
// directory it shows, so that file names can be passed around bare.
#pragma once

#include "core/Result.h"

#include <string>

namespace marv {

// getcwd(); raises EInOutError when it cannot be had.
[[nodiscard]] std::string currentDirectory();

// chdir(); raises EInOutError with the mapped code on failure.
void enterDirectory(const std::string& path);

// chdir() without raising.
[[nodiscard]] Result<void> tryEnterDirectory(const std::string& path);

} // namespace marv
