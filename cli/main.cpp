// marvolettiskand-cli: the batch rename of the window, from a terminal.
#include "cli/Batch.h"
#include "cli/CommandLine.h"
#include "cli/Translation.h"

#include "core/IoErrorTexts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <malloc.h>

namespace {

// The help or the version on standard output; one that cannot be written
// (a full disk, a closed pipe) is said on standard error, as every other
// failed write of the program is.
int printText(const std::string& text)
{
    errno = 0;
    if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0)
        return marv::ExitStatus::Success;
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "%s: %s\n", marv::kProgramName,
                 marv::fill(marv::tr("write error: %1"), {std::strerror(error)}).c_str());
    return marv::ExitStatus::RenameFailed;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace marv;
    // One heap for every thread. The helpers that ask the volume, and the
    // stages of a dry run's walk, allocate little; an arena of their own
    // each cost a dry run of 100,000 names 290 kB, a thirtieth of its peak,
    // and no time was gained by them (95.6 ms with one heap, 97.3 ms with
    // an arena each, medians of 21 alternated runs).
    static_cast<void>(::mallopt(M_ARENA_MAX, 1));
    startTranslation();
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    switch (parsed.action) {
    case CommandLineAction::ShowHelp:
        return printText(helpText());
    case CommandLineAction::ShowVersion:
        return printText(versionText());
    case CommandLineAction::UsageError:
        std::fprintf(stderr, "%s: %s\n%s", kProgramName, parsed.error.c_str(), tryHelpText().c_str());
        return ExitStatus::Trouble;
    case CommandLineAction::Run:
        break;
    }
    try {
        return runBatch(parsed.options);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kProgramName, tr(displayText(error.what())).c_str());
        return ExitStatus::RenameFailed;
    }
}
