/*
 * Repairs renames that a killed process left unfinished in the current directory and reports the
 * result in message boxes. The object owns the step log, which also supplies the folder to search,
 * and hangs under the window so that a lookup by name finds it. repairHere acts first and queues
 * its box for the event loop, while refusesState changes nothing and shows its box before it
 * returns. Both build the refusal text from the same notes.
 */
#include "ui/InterruptedRenames.h"

#include "ui/Translation.h"

#include "batch/BatchJournal.h"
#include "batch/StepRepair.h"
#include "ui/ApplicationTitle.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace marv {

namespace {

// The constructor sets this name and of() searches for it, so both must use the same one.
const char* const kObjectName = "interruptedRenames";

QString refusalDetails(const std::vector<RepairNote>& notes)
{
    QString details;
    for (const RepairNote& note : notes)
        if (note.outcome == RepairOutcome::Refused)
            details += say(note.words) + QLatin1Char('\n');
    return details;
}

// The box for state that is not the user's own: its own words, the paths
// and reasons in the details.
void showRefusal(QWidget* over, const QString& details)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(),
                    QCoreApplication::translate("Window", "Files in the program's state folder belong to another "
                                                          "user or can be changed by others, so they are not used. "
                                                          "Nothing was renamed or repaired in this folder.\n\n%1")
                        .arg(details.trimmed()),
                    QMessageBox::Ok, over);
    // Blocks in a nested event loop until the user closes the box.
    box.exec();
}

} // namespace

// The journal folder, where the command line keeps its logs too.
InterruptedRenames::InterruptedRenames(QObject* window)
    : QObject(window), m_log(journalDirectoryIfAny())
{
    setObjectName(QString::fromLatin1(kObjectName));
}

InterruptedRenames* InterruptedRenames::of(const QObject& window)
{
    return window.findChild<InterruptedRenames*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
}

bool InterruptedRenames::repairHere(QWidget* parent)
{
    const std::vector<RepairNote> notes = repairInterruptedRenames(m_log.folder(), &m_log);
    if (notes.empty())
        return false;
    // A single refusal decides the outcome for the whole set: only the refused notes are shown,
    // and the caller gets false, so it has no reason to read the directory again.
    if (anyRefused(notes)) {
        // The parent may be destroyed before the timer fires; the QPointer is then null and the
        // box opens without a parent. With this object as the timer's context, its destruction
        // cancels the call.
        QPointer<QWidget> over(parent);
        const QString details = refusalDetails(notes);
        QTimer::singleShot(0, this, [over, details] { showRefusal(over.data(), details); });
        return false; // nothing was changed
    }
    // These two flags pick the text, and leftAlone the icon too. One Repaired note and one
    // LeftAlone note with other words than kTemporaryNameLeft give leftAlone true and
    // temporaryNameLeft false: the second text, with the warning icon.
    bool leftAlone = false;
    bool temporaryNameLeft = false;
    QString details;
    for (const RepairNote& note : notes) {
        leftAlone = leftAlone || note.outcome == RepairOutcome::LeftAlone;
        // Compares the note's own text, not what say() makes of it for display.
        temporaryNameLeft = temporaryNameLeft
                            || (note.outcome == RepairOutcome::LeftAlone
                                && std::string_view(note.words.text) == kTemporaryNameLeft);
        const QString text = say(note.words);
        details += (note.outcome == RepairOutcome::Repaired
                        ? QCoreApplication::translate("Window", "Repaired: %1\n")
                        : QCoreApplication::translate("Window", "Left alone: %1\n"))
                       .arg(text);
    }
    // Shown from the event loop: a directory may be listed while the window
    // is still being built.
    QPointer<QWidget> over(parent);
    // What the box says is what the notes say: a temporary name only when
    // a file is still under one.
    const QString text
        = temporaryNameLeft ? QCoreApplication::translate("Window", "Renames that were interrupted in this folder "
                                                                    "could not all be finished. Some files may be "
                                                                    "under a temporary name.")
        : leftAlone ? QCoreApplication::translate("Window", "Renames that were interrupted in this folder have been "
                                                            "put right where that was safe; what was left as it is "
                                                            "is listed in the details.")
                    : QCoreApplication::translate("Window",
                                                  "Renames that were interrupted in this folder have been put right.");
    // Everything is captured by value, since the locals are gone when this runs.
    QTimer::singleShot(0, this, [over, leftAlone, text, details] {
        QMessageBox box(leftAlone ? QMessageBox::Warning : QMessageBox::Information, applicationTitle(), text,
                        QMessageBox::Ok, over.data());
        box.setDetailedText(details);
        box.exec();
    });
    return true;
}

bool InterruptedRenames::refusesState(QWidget* parent)
{
    const std::vector<RepairNote> notes = stateRefusals(m_log.folder());
    if (notes.empty())
        return false;
    // Unlike the boxes of repairHere, this one is shown at once, so the user has read the reason
    // before the caller learns that it must not rename.
    showRefusal(parent, refusalDetails(notes));
    return true;
}

} // namespace marv
