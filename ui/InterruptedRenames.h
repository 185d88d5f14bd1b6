// The window's part in crash safety: the step log every rename of the
// window's process records its steps in (handed to each batch and undo), and the repair of what a killed
// process left half-way in a directory the window lists. A child of the
// window, found by its object name, as LastBatch is.
//
//   new InterruptedRenames(window);
//   ...after the lists read a new directory:
//   if (InterruptedRenames::of(*window)->repairHere(window)) filebox->reread();
#pragma once

#include "batch/StepLog.h"

#include <QObject>

class QWidget;

namespace marv {

class InterruptedRenames : public QObject {
    Q_OBJECT
public:
    // Opens the window's step log (in the journal folder) for the process.
    explicit InterruptedRenames(QObject* window);

    // The one of `window`; null when it has none.
    [[nodiscard]] static InterruptedRenames* of(const QObject& window);

    // Repairs what logs of killed processes record for the current
    // directory, and tells the user what was done and what was left alone,
    // in a message box over `parent` shown once the event loop runs. True
    // when anything was found (the directory may have changed: read it again).
    [[nodiscard]] bool repairHere(QWidget* parent);

    // Whether the state folder, or a step log of the current directory, is
    // not the user's own (StateOwnership.h): then a box over `parent` says
    // which and why, and nothing is to be renamed here.
    [[nodiscard]] bool refusesState(QWidget* parent);

    // Where every rename of the window records its steps.
    [[nodiscard]] StepRecorder* steps() { return &m_log; }

private:
    StepLog m_log;
};

} // namespace marv
