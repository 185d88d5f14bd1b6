#include "ui/LastBatch.h"

#include "batch/BatchUndo.h"
#include "batch/UndoStability.h"
#include "core/Exception.h"
#include "ui/RunReport.h"

namespace marv {

namespace {
const char* const kObjectName = "lastBatch";
}

LastBatch::LastBatch(QObject* window) : QObject(window)
{
    setObjectName(QString::fromLatin1(kObjectName));
}

LastBatch* LastBatch::of(const QObject& window)
{
    return window.findChild<LastBatch*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
}

void LastBatch::keep(std::optional<BatchRecord> record)
{
    const bool before = canUndo();
    m_record = std::move(record);
    if (before != canUndo())
        emit undoableChanged(canUndo());
}

LastBatch::Undone LastBatch::undo(const std::string& directory, StepRecorder* steps)
{
    if (!m_record)
        return {};
    const UndoPlan plan = planUndo(*m_record, inodeStabilityFor(directory));
    const UndoResult result = carryOut(plan, nullptr, steps);
    // The renames that took place: those the plan puts back, and where it
    // must stop, that pair and every one before it.
    std::size_t total = plan.steps.size();
    if (plan.stop && plan.stop->why != UndoStop::OtherDirectory)
        total += plan.stop->pairIndex + 1;
    if (!result.ok()) {
        const RenameResult& failed = result.failure->result;
        EInOutError error(failed.code, {InOutCause::RenameFailed, failed.errnoValue, result.failure->fromName,
                                        result.failure->toName, failed.strandedName});
        error.setDetails(undoFailureDetails(*result.failure, directory, result.undone, total));
        throw error;
    }
    keep(std::nullopt);
    return {result.undone, total};
}

LastBatch::Recording::Recording(LastBatch& owner, const NameList& names,
                                const RenameRequest& request, RenameObserver* inner)
    : m_owner(owner), m_inner(inner)
{
    // An empty list runs nothing and looks nothing up.
    if (names.empty())
        return;
    try {
        m_record = recordBatch(names, request);
    } catch (const EInOutError&) {
        // The run meets the same directory and reports it; without a record
        // there is only nothing to undo.
    }
}

LastBatch::Recording::~Recording()
{
    // A run that renamed nothing changed nothing: the batch before it stays
    // undoable. One that renamed something but has no record makes the old
    // one stale: its names are no longer what the directory holds.
    if (m_renamed > 0)
        m_owner.keep(std::move(m_record));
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
