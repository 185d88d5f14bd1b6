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

const char* const kObjectName = "interruptedRenames";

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
    bool leftAlone = false;
    QString details;
    for (const RepairNote& note : notes) {
        leftAlone = leftAlone || note.outcome == RepairOutcome::LeftAlone;
        const QString text = QString::fromUtf8(note.text.data(), qsizetype(note.text.size()));
        details += (note.outcome == RepairOutcome::Repaired
                        ? QCoreApplication::translate("Window", "Repaired: %1\n")
                        : QCoreApplication::translate("Window", "Left alone: %1\n"))
                       .arg(text);
    }
    // Shown from the event loop: a directory may be listed while the window
    // is still being built.
    QPointer<QWidget> over(parent);
    QTimer::singleShot(0, this, [over, leftAlone, details] {
        QMessageBox box(leftAlone ? QMessageBox::Warning : QMessageBox::Information, applicationTitle(),
                        leftAlone ? QStringLiteral("Renames that were interrupted in this folder could not all be "
                                                   "finished. Some files may be under a temporary name.")
                                  : QStringLiteral("Renames that were interrupted in this folder have been put right."),
                        QMessageBox::Ok, over.data());
        box.setDetailedText(details);
        box.exec();
    });
    return true;
}

} // namespace marv
