// The batch of the command line: list the directory as the window's file
// list does, then rename every listed name, or play the renames on a model
// of the directory for a dry run.
#pragma once

#include "cli/CommandLine.h"

namespace marv {

namespace ExitStatus {
inline constexpr int Success = 0;
inline constexpr int RenameFailed = 1;
inline constexpr int Trouble = 2; // usage error, or a directory that cannot be entered or listed
}

// Runs the batch that `options` describe and returns the exit status.
int runBatch(const CliOptions& options);

} // namespace marv
