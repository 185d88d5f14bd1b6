// marvolettiskand-cli: the batch rename of the window, from a terminal.
#include "cli/Batch.h"
#include "cli/CommandLine.h"

#include "core/IoErrorTexts.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    using namespace marv;
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    switch (parsed.action) {
    case CommandLineAction::ShowHelp:
        std::fputs(helpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? ExitStatus::Success : ExitStatus::RenameFailed;
    case CommandLineAction::ShowVersion:
        std::fputs(versionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? ExitStatus::Success : ExitStatus::RenameFailed;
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
        std::fprintf(stderr, "%s: %s\n", kProgramName, displayText(error.what()).c_str());
        return ExitStatus::RenameFailed;
    }
}
