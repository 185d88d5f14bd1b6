// The window's Edit > "Undo Rename": the last batch done in the folder the
// window shows, whoever did it (the window, now or before it was closed, or
// the command line), from the batch journal they all write (BatchJournal.h).
// A child of the window, found by its object name, so that the window class
// itself carries no state of its own.
//
//   LastBatch::Recording recording(*LastBatch::of(*window), filebox->list().names(), request, &progress);
//   filebox->runRename(request, &recording);   // the journal is written before the first rename
//   if (!recording.journaled()) ... tell that this batch cannot be undone (recording.whyNotJournaled())
//   ...
//   LastBatch::of(*window)->lookHere();        // after the window moves to another folder
//   LastBatch::of(*window)->undo(directory, &progress, steps); // raises at the first failure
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
    // The journal folder of the process (journalDirectoryIfAny()); tests pass their own.
    explicit LastBatch(QObject* window);

    // The one of `window`; null when it has none.
    [[nodiscard]] static LastBatch* of(const QObject& window);

    // Whether the current directory has a journaled batch to undo, as last
    // looked. The window's first look comes once it has been painted
    // (looked() tells whether it came); the Edit menu looks as it opens.
    [[nodiscard]] bool canUndo() const { return m_undoable; }
    [[nodiscard]] bool looked() const { return m_looked; }

    // Looks again whether the current directory has a journal of the user's
    // own, and tells (undoableChanged) when that changed. Reads no more than
    // the journal's header and volume record (readJournalPlace).
    void lookHere();

    // Puts back the journaled batch of the current directory (JournalUndo.h),
    // by the inode stability of `directory`'s volume, telling `observer` of
    // each rename (the progress dialog, whose Cancel stops the undo after
    // the rename in hand). A complete undo removes the journal; after a stop
    // or a failure it stays, so that a later undo puts back the rest.
    // Raises EInOutError with the failure's code, its details saying which
    // file, why, and how many were put back; Exception with the journal's
    // problem (damaged, another directory or volume, not the user's own).
    struct Undone {
        std::size_t undone = 0;
        std::size_t total = 0;
        bool stopped = false;
    };
    [[nodiscard]] Undone undo(const std::string& directory, RenameObserver* observer = nullptr,
                              StepRecorder* steps = nullptr);

    // Writes the journal of a run before its first rename and hands the
    // run's steps on to `inner`. A run that renamed nothing leaves no journal
    // (there is nothing to undo).
    class Recording : public RenameObserver {
    public:
        Recording(LastBatch& owner, const NameList& names, const RenameRequest& request,
                  RenameObserver* inner);
        ~Recording() override;
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

        // False when the journal could not be written: the run goes on all
        // the same (a batch never fails for want of a journal), but cannot
        // be undone; whyNotJournaled() says why.
        [[nodiscard]] bool journaled() const { return m_journal.has_value() || m_names == 0; }
        [[nodiscard]] const std::string& whyNotJournaled() const { return m_whyNot; }

        bool stopRequested() override;
        void starting(std::size_t index, std::size_t total, const std::string& listedName) override;
        void renamed(const std::string& listedName, const std::string& newName) override;
        void failed(const std::string& listedName, const std::string& newName, const RenameResult& result) override;

    private:
        LastBatch& m_owner;
        RenameObserver* m_inner;
        std::size_t m_names = 0;
        std::optional<std::string> m_journal; // its path, once written
        std::string m_whyNot;
        std::size_t m_renamed = 0;
    };

signals:
    void undoableChanged(bool undoable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUndoable(bool undoable);

    std::string m_folder;
    bool m_undoable = false;
    bool m_looked = false;
};

} // namespace marv
