// The command line of marvolettiskand-cli: its options, and the help and
// version texts in the usual GNU form.
#pragma once

#include "core/NameRewrite.h"

#include <optional>
#include <string>

namespace marv {

enum class RunMode { Rename, DryRun };
enum class Verbosity { Quiet, EachRename };
enum class PairFormat { Arrow, NulSeparated };
// What the program does: a batch of SEARCH and REPLACE, or putting back the
// last batch journaled for the directory.
enum class Task { Batch, Undo };
enum class Journaling { Write, Skip };

struct CliOptions {
    std::optional<std::string> directory; // none: the current directory
    std::string maskList = "*.*";
    LowerCase lowerCase = LowerCase::Off;
    RunMode mode = RunMode::Rename;
    Verbosity verbosity = Verbosity::Quiet;
    PairFormat format = PairFormat::Arrow;
    Task task = Task::Batch;
    Journaling journaling = Journaling::Write;
    std::string search;
    std::string replacement;
    // The rules beyond the literal search (-E, -i, --case, --number).
    SearchKind searchKind = SearchKind::Text;
    SearchCase searchCase = SearchCase::Exact;
    NameCase nameCase = NameCase::AsItIs;
    Numbering numbering;
};

// The batch's request from the options.
[[nodiscard]] RenameRequest renameRequestOf(const CliOptions& options);

enum class CommandLineAction { Run, ShowHelp, ShowVersion, UsageError };

struct ParsedCommandLine {
    CommandLineAction action = CommandLineAction::Run;
    CliOptions options;
    std::string error; // for UsageError: what was wrong, without the program name
    // The first option given that only a batch takes ("-m"), to refuse it beside --undo.
    std::string batchOnlyOption;
};

ParsedCommandLine parseCommandLine(int argc, char** argv);

inline constexpr const char* kProgramName = "marvolettiskand-cli";

std::string helpText();
std::string versionText();
// "Try 'marvolettiskand-cli --help' for more information."
std::string tryHelpText();

} // namespace marv
