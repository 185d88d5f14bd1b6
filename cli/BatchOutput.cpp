#include "BatchOutput.h"

#include "TerminalText.h"
#include "core/IoErrorTexts.h"

#include <cerrno>
#include <cstring>

namespace marv {
namespace {

std::string failureText(std::int32_t code, int errnoValue)
{
    std::string text = displayText(ioErrorText(code));
    if (errnoValue != 0)
        text += std::string(" (") + std::strerror(errnoValue) + ")";
    return text;
}

} // namespace

BatchOutput::BatchOutput(PairFormat format, Verbosity verbosity)
    : m_format(format), m_verbosity(verbosity)
{
    // Whole blocks even on a terminal: a line per rename would cost a
    // system call per rename.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void BatchOutput::renamed(const std::string& listedName, const std::string& newName)
{
    if (m_verbosity == Verbosity::Quiet)
        return;
    if (m_format == PairFormat::NulSeparated) {
        std::fwrite(listedName.data(), 1, listedName.size() , stdout);
        std::fputc('\0', stdout);
        std::fwrite(newName.data(), 1, newName.size(), stdout);
        std::fputc('\0', stdout);
    } else {
        const std::string line = escapeForTerminal(listedName) + " -> " + escapeForTerminal(newName) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

void BatchOutput::renameFailed(const std::string& listedName, const std::string& newName, const RenameResult& result)
{
    writeError(escapeForTerminal(listedName) + " -> " + escapeForTerminal(newName) + ": "
               + failureText(result.code, result.errnoValue));
}

void BatchOutput::directoryFailed(const std::string& what, const std::string& directory, const RenameResult& failure)
{
    writeError(what + " " + escapeForTerminal(directory) + ": " + failureText(failure.code, failure.errnoValue));
}

void BatchOutput::directoryFailed(const std::string& what, const std::string& directory, int errnoValue)
{
    directoryFailed(what, directory, RenameResult{messageCodeFromErrno(errnoValue), errnoValue});
}

void BatchOutput::directoryFailed(const std::string& what, const std::string& directory, const Exception& failure)
{
    writeError(what + " " + escapeForTerminal(directory) + ": " + displayText(failure.message()));
}

void BatchOutput::writeError(const std::string& line)
{
    // What was printed before the failure comes first.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgramName, line.c_str());
}

bool BatchOutput::finish()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int error = errno;
    std::fprintf(stderr, "%s: write error: %s\n", kProgramName, std::strerror(error));
    return false;
}

} // namespace marv
