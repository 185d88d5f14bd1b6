// The process's current directory, which the file list keeps equal to the
// directory it shows, so that file names can be passed around bare.
#pragma once

#include <string>

namespace marv {

// getcwd(); raises EInOutError when it cannot be had.
[[nodiscard]] std::string currentDirectory();

// chdir(); raises EInOutError with the mapped code on failure.
void enterDirectory(const std::string& path);

// chdir() without raising; returns the errno value, 0 on success.
[[nodiscard]] int tryEnterDirectory(const std::string& path);

} // namespace marv
