/*
 * Turns the command line into the process's current directory: startOperands() cuts off the
 * program name and one leading "--", folderForPath() finds the folder, and enterStartFolder()
 * changes into it.
 */
#include "ui/StartFolder.h"

#include "core/NameDisplay.h"
#include "core/Exception.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {

std::vector<std::string> startOperands(int argc, char** argv)
{
    // With an argc of 0 the range is empty instead of starting past its end.
    std::vector<std::string> operands(argv + std::min(argc, 1), argv + argc);
    if (!operands.empty() && operands.front() == "--")
        operands.erase(operands.begin());
    return operands;
}

std::string folderForPath(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        raiseInOutErrorFromErrno(errno);
    if (S_ISDIR(status.st_mode))
        return path;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // "/a//b" holds b in "/a", "/b" in "/".
    const std::size_t end = path.find_last_not_of('/', slash);
    // In "/a//b" the last slash is at 3 and the search back stops at 1, so two characters stay.
    return end == std::string::npos ? std::string("/") : path.substr(0, end + 1);
}

void enterStartFolder(const std::vector<std::string>& operands)
{
    if (operands.empty())
        return;
    if (operands.size() > 1)
        throw Exception("extra operand '" + escapeForDisplay(operands[1]) + "'");
    const std::string folder = folderForPath(operands.front());
    if (::chdir(folder.c_str()) != 0)
        raiseInOutErrorFromErrno(errno);
}

} // namespace marv
