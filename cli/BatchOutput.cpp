#include "cli/BatchOutput.h"

#include "cli/Batch.h"
#include "cli/Translation.h"
#include "core/HiddenName.h"
#include "core/StopSignals.h"
#include "batch/FailureReason.h"
#include "core/NameDisplay.h"
#include "core/IoErrorTexts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace marv {
namespace {

std::string failureText(std::int32_t code, int errnoValue)
{
    std::string text = tr(displayText(ioErrorText(code)));
    if (errnoValue != 0)
        text += std::string(" (") + std::strerror(errnoValue) + ")";
    return text;
}

// Writes `name` as escapeForDisplay() shows it. Printable ASCII but the
// backslash shows as it is, which most names are all of: those are written
// without a copy.
void writeShown(std::string_view name)
{
    const bool asItIs = std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7f && byte != '\\';
    });
    if (asItIs) {
        fwrite_unlocked(name.data(), 1, name.size(), stdout);
        return;
    }
    const std::string shown = escapeForDisplay(name);
    fwrite_unlocked(shown.data(), 1, shown.size(), stdout);
}

} // namespace

BatchOutput::BatchOutput(PairFormat format, Verbosity verbosity)
    : m_format(format), m_verbosity(verbosity), m_outputIsTerminal(::isatty(STDOUT_FILENO) == 1),
      m_progress(STDERR_FILENO)
{
    // Someone reads a terminal as the renames happen. Elsewhere whole blocks:
    // a line per rename would cost a system call per rename.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, m_outputIsTerminal ? _IOLBF : _IOFBF, sizeof buffer);
}

void BatchOutput::starting(std::size_t index, std::size_t total, const std::string& listedName)
{
    m_progress.update(index, total, listedName);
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
    if (m_outputIsTerminal)
        m_progress.clear();
    errno = 0;
    if (m_format == PairFormat::NulSeparated) {
        std::fwrite(listedName.data(), 1, listedName.size(), stdout);
        std::fputc('\0', stdout);
        std::fwrite(newName.data(), 1, newName.size(), stdout);
        std::fputc('\0', stdout);
    } else {
        // Straight into the stream's buffer: a dry run prints a million of these.
        writeShown(listedName);
        fwrite_unlocked(" -> ", 1, 4, stdout);
        writeShown(newName);
        if (visibility == Visibility::BecomesHidden) {
            const std::string hidden = tr(" (becomes hidden)\n");
            fwrite_unlocked(hidden.data(), 1, hidden.size(), stdout);
        } else {
            putc_unlocked('\n', stdout);
        }
    }
    // On a terminal NUL-separated pairs hold no newline to flush at.
    if (m_outputIsTerminal || m_written == 0)
        std::fflush(stdout);
    ++m_written;
    noteWriteError();
}

void BatchOutput::noteWriteError()
{
    // Unlocked: the stream is this thread's alone, and a dry run asks a million times.
    if (m_writeError == 0 && ferror_unlocked(stdout))
        m_writeError = errno != 0 ? errno : EIO;
}

void BatchOutput::renameFailed(const std::string& listedName, const std::string& newName, const RenameResult& result)
{
    std::string line = fill(tr("%1: %2"), {escapeForDisplay(listedName) + " -> " + escapeForDisplay(newName),
                                           failureText(result.code, result.errnoValue)});
    if (!result.strandedName.empty())
        line += fill(tr("; the file could not be given its name back and is now named %1"),
                     {escapeForDisplay(result.strandedName)});
    // The same words the window shows under "Show Details...".
    if (!m_directory.empty())
        if (const std::string reason = say(failureReason(m_directory, listedName, newName, result.errnoValue));
            !reason.empty())
            line += (result.strandedName.empty() ? " " : ". ") + reason;
    writeError(line);
}

void BatchOutput::directoryFailed(const std::string& what, const std::string& directory, const RenameResult& failure)
{
    writeError(fill(tr("%1: %2"), {fill(what, {escapeForDisplay(directory)}), failureText(failure.code, failure.errnoValue)}));
}

void BatchOutput::directoryFailed(const std::string& what, const std::string& directory, int errnoValue)
{
    directoryFailed(what, directory, RenameResult{messageCodeFromErrno(errnoValue), errnoValue});
}

void BatchOutput::directoryFailed(const std::string& what, const std::string& directory, const Exception& failure)
{
    writeError(fill(tr("%1: %2"), {fill(what, {escapeForDisplay(directory)}), tr(displayText(failure.message()))}));
}

void BatchOutput::problem(const std::string& text)
{
    writeError(text);
}

bool BatchOutput::stopRequested() const
{
    return stopSignal() != 0 || m_writeError != 0;
}

int BatchOutput::stopped(std::size_t done, const NameList& names)
{
    if (m_writeError != 0)
        reportWriteError();
    const int signal = stopSignal();
    const std::string doneCount = std::to_string(done);
    const std::string total = std::to_string(names.size());
    std::string line = signal != 0
        ? fill(tr("stopped by %1 after %2 of %3 names"), {signalName(signal), doneCount, total})
        : fill(tr("stopped after %1 of %2 names"), {doneCount, total});
    if (done < names.size())
        line += fill(tr(", before %1"), {escapeForDisplay(names[done])});
    writeError(line);
    return signal != 0 ? 128 + signal : ExitStatus::RenameFailed;
}

void BatchOutput::reportWriteError()
{
    if (m_writeErrorReported)
        return;
    m_writeErrorReported = true;
    writeError(fill(tr("write error: %1"), {std::strerror(m_writeError)}));
}

void BatchOutput::writeError(const std::string& line)
{
    m_progress.clear();
    // What was printed before the failure comes first.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgramName, line.c_str());
}

bool BatchOutput::finish()
{
    m_progress.clear();
    errno = 0;
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written)
        noteWriteError();
    for (const std::string& name : m_hiddenNames)
        std::fprintf(stderr, "%s: %s\n", kProgramName,
                     fill(tr("note: %1: a name that begins with '.' is hidden: the file leaves the list"),
                          {escapeForDisplay(name)}).c_str());
    if (written)
        return true;
    reportWriteError();
    return false;
}

} // namespace marv
