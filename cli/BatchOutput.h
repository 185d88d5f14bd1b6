// What the command line prints about a batch: each rename (with -v, or the
// plan with -n), the progress line on a terminal, the message for the rename
// that ends it, where a stopped batch stopped, and after the batch a note for
// each new name that hides its file from the list.
//
//   BatchOutput output(PairFormat::Arrow, Verbosity::EachRename);
//   output.starting(0, names.size(), names[0]);
//   output.renamed(names[0], newName);          // "OLD -> NEW", "IMG.jpg -> .jpg (becomes hidden)"
//   if (output.stopRequested()) return output.stopped(1, names);
//   return output.finish() ? 0 : 1;             // notes "marvolettiskand-cli: note: .jpg: ..." on stderr
//
// Standard output is line-buffered on a terminal. Into a pipe or a file it
// goes out in blocks, except the first rename, which is written at once, so
// that an output that takes nothing (a closed pipe, /dev/full) stops the batch
// after one rename rather than a block later; whatever ends the batch, the
// block is written before the program ends, so that the log shows every rename
// done and no other. A failed write stops the batch after the rename in hand.
#pragma once

#include "cli/CommandLine.h"
#include "cli/ProgressLine.h"
#include "volumes/DirectoryModel.h"
#include "core/Exception.h"
#include "core/NameList.h"
#include "core/RenameOperation.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace marv {

class BatchOutput {
public:
    BatchOutput(PairFormat format, Verbosity verbosity);

    // The name at `index` (from 0) of `total` is in hand: the progress line.
    void starting(std::size_t index, std::size_t total, const std::string& listedName);

    // One rename, done or planned: "OLD -> NEW" escaped, with " (becomes
    // hidden)" when the new name hides the file, or OLD NUL NEW NUL raw.
    void renamed(const std::string& listedName, const std::string& newName, Visibility visibility);
    // The same, the visibility told by the new name.
    void renamed(const std::string& listedName, const std::string& newName);

    // The batch's directory (absolute), whose volume's rules tell why a rename failed.
    void setDirectory(std::string directory) { m_directory = std::move(directory); }

    // "marvolettiskand-cli: OLD -> NEW: <text>. (<system's description>) <reason>"
    // on stderr, the reason in plain words (batch/FailureReason.h) once the
    // directory is set, and where the file was left under a temporary name, that name.
    void renameFailed(const std::string& listedName, const std::string& newName, const RenameResult& result);

    // "marvolettiskand-cli: <what> DIR: <text>. (<system's description>)" on stderr;
    // `what` is a translated text with %1 where DIR goes ("cannot enter %1").
    void directoryFailed(const std::string& what, const std::string& directory, const RenameResult& failure);
    void directoryFailed(const std::string& what, const std::string& directory, int errnoValue);
    // "marvolettiskand-cli: <what> DIR: <message>." for a failure with no code (a full list).
    void directoryFailed(const std::string& what, const std::string& directory, const Exception& failure);

    // "marvolettiskand-cli: <text>" on stderr; names in `text` are escaped already.
    void problem(const std::string& text);

    // True once a stop signal came or standard output could not be written:
    // the batch is to stop before its next rename.
    [[nodiscard]] bool stopRequested() const;

    // Reports a batch that stopped before names[done]: the write error, if
    // there was one, then "marvolettiskand-cli: stopped by SIGTERM after 5 of
    // 12 names, before NAME" ("stopped after ..." for a write error) on stderr.
    // Gives the exit status: 128 + the signal's number, else 1.
    [[nodiscard]] int stopped(std::size_t done, const NameList& names);

    // Wipes the progress line, flushes standard output, then notes on stderr
    // each new name that hides its file ("marvolettiskand-cli: note: NEW:
    // ..."), in batch order. False (with a message, unless one was given
    // already) when standard output could not be written.
    [[nodiscard]] bool finish();

private:
    void noteWriteError();
    void reportWriteError();
    void writeError(const std::string& line);

    PairFormat m_format;
    Verbosity m_verbosity;
    std::vector<std::string> m_hiddenNames;
    std::string m_directory;
    bool m_outputIsTerminal;
    std::size_t m_written = 0;
    int m_writeError = 0; // errno of the first failed write, 0 while none failed
    bool m_writeErrorReported = false;
    ProgressLine m_progress;
};

} // namespace marv
