// The folder the window opens in: the one named on the command line
// (`marvolettiskand [DIR]`; a file stands for the folder that holds it), or,
// with no operand, the process's current directory as it was started in.
// Entering it makes it the process's current directory before any control
// exists, so every control starts there as it starts in the current one.
#pragma once

#include <string>
#include <vector>

namespace marv {

// The operands left once the toolkit has taken its own options (argv after
// QApplication): a leading "--" is dropped, so that a folder whose name
// begins with "-" can be given.
[[nodiscard]] std::vector<std::string> startOperands(int argc, char** argv);

// The folder to enter for `path`: the path itself when it names a directory
// (or a link to one), else the part before its last "/" ("." when it has
// none, "/" for a file in the root). Raises EInOutError with the code of
// stat's error when the path names nothing.
[[nodiscard]] std::string folderForPath(const std::string& path);

// Makes the folder of the one operand (if any) the current directory.
// Raises EInOutError when it cannot be entered and Exception for more than
// one operand; the current directory is then unchanged.
void enterStartFolder(const std::vector<std::string>& operands);

} // namespace marv
