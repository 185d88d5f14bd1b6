// What the command line prints about a batch: each rename (with -v, or the
// plan with -n) and the message for the rename that ends it.
#pragma once

#include "CommandLine.h"
#include "core/Exception.h"
#include "core/RenameOperation.h"

#include <cstdio>
#include <string>

namespace marv {

class BatchOutput {
public:
    BatchOutput(PairFormat format, Verbosity verbosity);

    // One rename, done or planned: "OLD -> NEW" escaped, or OLD NUL NEW NUL raw.
    void renamed(const std::string& listedName, const std::string& newName);

    // "marvolettiskand-cli: OLD -> NEW: <text>. (<system's description>)" on stderr.
    void renameFailed(const std::string& listedName, const std::string& newName, const RenameResult& result);

    // "marvolettiskand-cli: <what> DIR: <text>. (<system's description>)" on stderr.
    void directoryFailed(const std::string& what, const std::string& directory, const RenameResult& failure);
    void directoryFailed(const std::string& what, const std::string& directory, int errnoValue);
    // "marvolettiskand-cli: <what> DIR: <message>." for a failure with no code (a full list).
    void directoryFailed(const std::string& what, const std::string& directory, const Exception& failure);

    // Flushes standard output; false (with a message) when it could not be written.
    bool finish();

private:
    void writeError(const std::string& line);

    PairFormat m_format;
    Verbosity m_verbosity;
};

} // namespace marv
