/*
 * Reads and changes the working directory through getcwd() and chdir(); the raising change is
 * built on the one that returns its error.
 */
#include "sys/CurrentDirectory.h"

#include "core/Exception.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace marv {

std::string currentDirectory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return std::string(buffer.data());
        if (errno != ERANGE)
            raiseInOutErrorFromErrno(errno);
        // ERANGE means the path did not fit: 4096 bytes become 8192, then 16384, until it does.
        buffer.resize(buffer.size() * 2);
    }
}

void enterDirectory(const std::string& path)
{
    if (const Result<void> entered = tryEnterDirectory(path); !entered)
        raiseInOutErrorFromErrno(entered.error(), path);
}

Result<void> tryEnterDirectory(const std::string& path)
{
    if (::chdir(path.c_str()) != 0)
        return lastErrno();
    return {};
}

} // namespace marv
