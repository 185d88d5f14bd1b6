#include "BatchOutput.h"

#include "browse/NameDisplay.h"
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
    renamed(listedName, newName, isHiddenName(newName) ? Visibility::BecomesHidden : Visibility::StaysListed);
}

void BatchOutput::renamed(const std::string& listedName, const std::string& newName, Visibility visibility)
{
    if (visibility == Visibility::BecomesHidden)
        m_hiddenNames.push_back(newName);
    if (m_verbosity == Verbosity::Quiet)
        return;
    if (m_format == PairFormat::NulSeparated) {
        std::fwrite(listedName.data(), 1, listedName.size() , stdout);
        std::fputc('\0', stdout);
        std::fwrite(newName.data(), 1, newName.size(), stdout);
        std::fputc('\0', stdout);
    } else {
        const std::string line = escapeForDisplay(listedName) + " -> " + escapeForDisplay(newName)
                                 + (visibility == Visibility::BecomesHidden ? " (becomes hidden)\n" : "\n");
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

void BatchOutput::renameFailed(const std::string& listedName, const std::string& newName, const RenameResult& result)
{
    std::string line = escapeForDisplay(listedName) + " -> " + escapeForDisplay(newName) + ": "
                       + failureText(result.code, result.errnoValue);
    if (!result.strandedName.empty())
        line += "; the file could not be given its name back and is now named " + escapeForDisplay(result.strandedName);
    writeError(line);
}

void BatchOutput::directoryFailed(const std::string& what, const std::string& directory, const RenameResult& failure)
{
    writeError(what + " " + escapeForDisplay(directory) + ": " + failureText(failure.code, failure.errnoValue));
}

void BatchOutput::directoryFailed(const std::string& what, const std::string& directory, int errnoValue)
{
    directoryFailed(what, directory, RenameResult{messageCodeFromErrno(errnoValue), errnoValue});
}

void BatchOutput::directoryFailed(const std::string& what, const std::string& directory, const Exception& failure)
{
    writeError(what + " " + escapeForDisplay(directory) + ": " + displayText(failure.message()));
}

void BatchOutput::writeError(const std::string& line)
{
    // What was printed before the failure comes first.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgramName, line.c_str());
}

bool BatchOutput::finish()
{
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int error = errno;
    for (const std::string& name : m_hiddenNames)
        std::fprintf(stderr, "%s: note: %s: a name that begins with '.' is hidden: the file leaves the list\n",
                     kProgramName, escapeForDisplay(name).c_str());
    if (written)
        return true;
    std::fprintf(stderr, "%s: write error: %s\n", kProgramName, std::strerror(error));
    return false;
}

} // namespace marv
