// What the window says about a batch or an undo beyond the error box's own
// text: under "Show Details..." of that box, the file, its new name, the
// folder and the reason in plain words (batch/FailureReason.h), and how far
// the batch got; after a batch that Cancel stopped, and after an undo, one
// box that tells how many files of how many, and where it stopped. A batch
// that runs to its end says nothing.
//
//   marv::RunNote note(&progress);             // between the run and its observer
//   try { outcome = filebox->runRename(request, &note); }
//   catch (marv::EInOutError& error) { note.describe(error, directory); throw; }
//   ...
//   if (outcome.end == marv::RunEnd::Stopped) marv::showStoppedBatch(note);
#pragma once

#include "core/RenameRun.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace marv {

class Exception;
struct UndoFailure;

// Hands a run's steps on to `inner` and keeps what a report needs: how many
// of how many, the last rename done, the failed one.
class RunNote : public RenameObserver {
public:
    explicit RunNote(RenameObserver* inner) : m_inner(inner) { }

    bool stopRequested() override;
    void starting(std::size_t index, std::size_t total, const std::string& listedName) override;
    void renamed(const std::string& listedName, const std::string& newName) override;
    void failed(const std::string& listedName, const std::string& newName, const RenameResult& result) override;

    // Sets the details of `error`, the failure that ended the run in `directory`.
    void describe(Exception& error, const std::string& directory) const;

    // "Renamed 138,314 of 300,000 files. The last one renamed was ..."
    [[nodiscard]] QString stoppedText() const;

private:
    struct Step {
        std::string listedName;
        std::string newName;
        RenameResult result;
    };
    RenameObserver* m_inner;
    std::size_t m_total = 0;
    std::size_t m_done = 0;
    std::optional<Step> m_lastRenamed;
    std::optional<Step> m_failed;
};

// The details of a failed undo that put back `undone` of `total` files.
[[nodiscard]] std::string undoFailureDetails(const UndoFailure& failure, const std::string& directory,
                                             std::size_t undone, std::size_t total);

// "Put back the names of 12 of 12 renamed files."
[[nodiscard]] QString undoneText(std::size_t undone, std::size_t total);

// The one box after a stopped batch or an undo: the application title, the
// information icon, `text` and OK, centred on the screen.
void showRunReport(const QString& text);

} // namespace marv
