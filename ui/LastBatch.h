// The window's memory of its last batch, for Edit > "Undo Rename": the
// record of a run that renamed at least one file, kept until it is undone,
// in memory only. A child of the window, found by its object name, so that
// the window class itself carries no state of its own.
//
//   LastBatch::Recording recording(*LastBatch::of(*window), filebox->list().names(), request, &progress);
//   filebox->runRename(request, &recording);   // on its end the batch is kept
//   ...
//   LastBatch::of(*window)->undo(directory, steps); // raises EInOutError at the first failure
#pragma once

#include "batch/BatchRecord.h"
#include "core/RenameRun.h"

#include <QObject>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace marv {

class LastBatch : public QObject {
    Q_OBJECT
public:
    explicit LastBatch(QObject* window);

    // The one of `window`; null when it has none.
    [[nodiscard]] static LastBatch* of(const QObject& window);

    [[nodiscard]] bool canUndo() const { return m_record.has_value(); }

    // Puts back what the kept batch renamed (BatchUndo.h), by the inode
    // stability of `directory`'s volume. A complete undo forgets the batch;
    // after a failure it is kept, so that the rest can be undone once the
    // obstacle is gone (what was undone already then counts as not renamed).
    // Raises EInOutError with the failure's code, its details saying which
    // file, why, and how many were put back. Gives how many of how many
    // renamed files have their names back.
    struct Undone {
        std::size_t undone = 0;
        std::size_t total = 0;
    };
    [[nodiscard]] Undone undo(const std::string& directory, StepRecorder* steps = nullptr);

    // Hands a run's steps on to `inner` and, when the run renamed at least one
    // file, keeps its batch in `owner` as it goes out of scope (also when the
    // run raised). Takes the record before the first rename.
    class Recording : public RenameObserver {
    public:
        Recording(LastBatch& owner, const NameList& names, const RenameRequest& request,
                  RenameObserver* inner);
        ~Recording() override;
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

        bool stopRequested() override;
        void starting(std::size_t index, std::size_t total, const std::string& listedName) override;
        void renamed(const std::string& listedName, const std::string& newName) override;
        void failed(const std::string& listedName, const std::string& newName, const RenameResult& result) override;

    private:
        LastBatch& m_owner;
        RenameObserver* m_inner;
        std::optional<BatchRecord> m_record;
        std::size_t m_renamed = 0;
    };

signals:
    void undoableChanged(bool undoable);

private:
    void keep(std::optional<BatchRecord> record);

    std::optional<BatchRecord> m_record;
};

} // namespace marv
