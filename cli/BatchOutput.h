// What the command line prints about a batch: each rename (with -v, or the
// plan with -n), the message for the rename that ends it, and after the
// batch a note for each new name that hides its file from the list.
//
//   BatchOutput output(PairFormat::Arrow, Verbosity::EachRename);
//   output.renamed("IMG.jpg", ".jpg");   // "IMG.jpg -> .jpg (becomes hidden)"
//   output.finish();                     // "marvolettiskand-cli: note: .jpg: ..." on stderr
#pragma once

#include "CommandLine.h"
#include "browse/DirectoryModel.h"
#include "core/Exception.h"
#include "core/RenameOperation.h"

#include <cstdio>
#include <string>
#include <vector>

namespace marv {

class BatchOutput {
public:
    BatchOutput(PairFormat format, Verbosity verbosity);

    // One rename, done or planned: "OLD -> NEW" escaped, with " (becomes
    // hidden)" when the new name hides the file, or OLD NUL NEW NUL raw.
    void renamed(const std::string& listedName, const std::string& newName, Visibility visibility);
    // The same, the visibility told by the new name.
    void renamed(const std::string& listedName, const std::string& newName);

    // "marvolettiskand-cli: OLD -> NEW: <text>. (<system's description>)" on
    // stderr, and where the file was left under a temporary name, that name.
    void renameFailed(const std::string& listedName, const std::string& newName, const RenameResult& result);

    // "marvolettiskand-cli: <what> DIR: <text>. (<system's description>)" on stderr.
    void directoryFailed(const std::string& what, const std::string& directory, const RenameResult& failure);
    void directoryFailed(const std::string& what, const std::string& directory, int errnoValue);
    // "marvolettiskand-cli: <what> DIR: <message>." for a failure with no code (a full list).
    void directoryFailed(const std::string& what, const std::string& directory, const Exception& failure);

    // Flushes standard output, then notes on stderr each new name that hides
    // its file ("marvolettiskand-cli: note: NEW: ..."), in batch order.
    // False (with a message) when standard output could not be written.
    [[nodiscard]] bool finish();

private:
    void writeError(const std::string& line);

    PairFormat m_format;
    Verbosity m_verbosity;
    std::vector<std::string> m_hiddenNames;
};

} // namespace marv
