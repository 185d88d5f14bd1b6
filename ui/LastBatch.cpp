#include "ui/LastBatch.h"

#include "batch/BatchJournal.h"
#include "batch/BatchUndo.h"
#include "batch/JournalUndo.h"
#include "batch/StateOwnership.h"
#include "batch/UndoStability.h"
#include "core/Exception.h"
#include "ui/RunReport.h"
#include "ui/Translation.h"
#include "sys/CurrentDirectory.h"
#include "volumes/VolumeIdentity.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>

namespace marv {

namespace {
const char* const kObjectName = "lastBatch";
}

LastBatch::LastBatch(QObject* window) : QObject(window), m_folder(journalDirectoryIfAny())
{
    setObjectName(QString::fromLatin1(kObjectName));
    // The first look waits until the window has been painted: it reads the
    // mount table and the journal, which the first paint does not need.
    // Nobody can reach the item before: the menu looks again as it opens.
    if (auto* widget = qobject_cast<QWidget*>(window))
        widget->installEventFilter(this);
    else
        lookHere();
}

bool LastBatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Queued: after this paint pass and its flush.
        QTimer::singleShot(0, this, [this] {
            if (!m_looked)
                lookHere();
        });
    }
    return false;
}

LastBatch* LastBatch::of(const QObject& window)
{
    return window.findChild<LastBatch*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
}

void LastBatch::setUndoable(bool undoable)
{
    if (undoable == m_undoable)
        return;
    m_undoable = undoable;
    emit undoableChanged(undoable);
}

void LastBatch::lookHere()
{
    m_looked = true;
    bool found = false;
    if (!m_folder.empty() && !checkStateFolder(m_folder)) {
        try {
            const JournalHere here = journalHere(m_folder);
            // Only a journal of this very directory: one left by a folder
            // deleted since, whose inode number this one got, is not.
            std::optional<JournalPlace> place = readJournalPlace(here.path);
            if (!place) // one an earlier version wrote
                place = readJournalPlace(journalPathFor(m_folder, here.directory));
            found = place && journalBelongsHere(*place, here);
        } catch (const EInOutError&) {
            // A directory that cannot be examined has nothing to undo.
        }
    }
    setUndoable(found);
}

LastBatch::Undone LastBatch::undo(const std::string& directory, RenameObserver* observer, StepRecorder* steps)
{
    if (m_folder.empty())
        return {};
    const JournalUndoOutcome outcome
        = undoJournaledBatch(m_folder, inodeStabilityFor(directory), UndoMode::Rename, observer, steps);
    if (outcome.journal.status != JournalStatus::Read) {
        lookHere();
        const QByteArray text = QCoreApplication::translate("Window", "%1; nothing renamed")
                                    .arg(say(journalProblem(outcome.journal, outcome.journalPath)))
                                    .toUtf8();
        throw Exception(std::string(text.constData(), std::size_t(text.size())));
    }
    const UndoPlan& plan = outcome.plan;
    const UndoResult& result = outcome.result;
    // The renames that took place: those the plan puts back, and where it
    // must stop, that pair and every one before it.
    std::size_t total = plan.stepCount();
    if (plan.stop && plan.stop->why != UndoStop::OtherDirectory)
        total += plan.stop->pairIndex + 1;
    if (!result.ok()) {
        const RenameResult& failed = result.failure->result;
        EInOutError error(failed.code, {InOutCause::RenameFailed, failed.errnoValue, result.failure->fromName,
                                        result.failure->toName, failed.strandedName});
        error.setDetails(undoFailureDetails(*result.failure, directory, result.undone, total));
        throw error;
    }
    if (!result.stopped) {
        // Undone in full: a journal kept would let a second undo move files
        // renamed by hand since.
        removeJournal(outcome.journalPath);
    }
    lookHere();
    return {result.undone, total, result.stopped};
}

LastBatch::Recording::Recording(LastBatch& owner, const NameList& names,
                                const RenameRequest& request, RenameObserver* inner)
    : m_owner(owner), m_inner(inner), m_names(names.size())
{
    // An empty list runs nothing and looks nothing up.
    if (names.empty())
        return;
    if (owner.m_folder.empty()) {
        m_whyNot = "there is no home folder to keep the journal in";
        return;
    }
    try {
        const BatchRecord record = recordBatch(names, request);
        const std::string path = journalHere(owner.m_folder).path;
        writeJournal(path, record);
        m_journal = path;
    } catch (const Exception& error) {
        // The run goes on as it always has; only its undo is lost.
        m_whyNot = error.message();
    }
}

LastBatch::Recording::~Recording()
{
    // A run that renamed nothing changed nothing: its journal would offer
    // an undo that does nothing.
    if (m_journal && m_renamed == 0) {
        try {
            removeJournal(*m_journal);
        } catch (const Exception&) {
        }
    }
    m_owner.lookHere();
}

bool LastBatch::Recording::stopRequested()
{
    return m_inner && m_inner->stopRequested();
}

void LastBatch::Recording::starting(std::size_t index, std::size_t total, const std::string& listedName)
{
    if (m_inner)
        m_inner->starting(index, total, listedName);
}

void LastBatch::Recording::renamed(const std::string& listedName, const std::string& newName)
{
    // A name that stays as it is counts as done but changes nothing.
    if (listedName != newName)
        ++m_renamed;
    if (m_inner)
        m_inner->renamed(listedName, newName);
}

void LastBatch::Recording::failed(const std::string& listedName, const std::string& newName,
                                  const RenameResult& result)
{
    if (m_inner)
        m_inner->failed(listedName, newName, result);
}

} // namespace marv
