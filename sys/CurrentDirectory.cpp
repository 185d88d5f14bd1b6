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
        buffer.resize(buffer.size() * 2);
    }
}

void enterDirectory(const std::string& path)
{
    if (const int error = tryEnterDirectory(path))
        raiseInOutErrorFromErrno(error);
}

int tryEnterDirectory(const std::string& path)
{
    return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

} // namespace marv
