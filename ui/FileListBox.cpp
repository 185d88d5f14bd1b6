/*
 * Shows the entries of a FileList in a Qt list view and keeps view, model and wait cursor in step
 * with it. The list reports through three hooks set in the constructor: two bracket a change of
 * entries with a model reset, the third switches the cursor. Work that can take long goes through
 * withBusyCursor, which clears the cursor even when the work throws. The first show event starts
 * the first re-read.
 */
#include "ui/FileListBox.h"

#include "batch/ListedBatch.h"
#include "core/ScopeExit.h"
#include "ui/ExceptionDisplay.h"
#include "ui/RowHeightDelegate.h"
#include "ui/ShownName.h"

#include <QApplication>
#include <QFontMetrics>

namespace marv {

FileNamesModel::FileNamesModel(const FileList& list, QObject* parent) : QAbstractListModel(parent), m_list(list) { }

int FileNamesModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : m_list.count();
}

QVariant FileNamesModel::data(const QModelIndex& index, int role) const
{
    // A row past the end means a view kept an index across a reset: checkIndex says so.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shownName(m_list.entry(index.row()));
    case Qt::ToolTipRole:
        return shownNameToolTip(m_list.entry(index.row()));
    default:
        return {};
    }
}

FileListBox::FileListBox(QWidget* parent) : UniformRowListView(parent)
{
    m_model = new FileNamesModel(m_list, this);
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_delegate = new RowHeightDelegate(fontMetrics().height(), 0, this);
    setItemDelegate(m_delegate);
    m_list.entriesAboutToChange = [this] { m_model->entriesAboutToChange(); };
    m_list.entriesChanged = [this] { m_model->entriesChanged(); };
    m_list.busyChanged = [this](bool busy) { setBusy(busy); };
}

FileListBox::~FileListBox()
{
    // The hooks capture this box, so they are emptied before its members are destroyed.
    setBusy(false);
    m_list.entriesAboutToChange = {};
    m_list.entriesChanged = {};
    m_list.busyChanged = {};
}

void FileListBox::setItemHeight(int pixels)
{
    m_delegate->setRowHeight(pixels);
    scheduleDelayedItemsLayout();
}

int FileListBox::itemHeight() const
{
    return m_delegate->rowHeight();
}

void FileListBox::setBusy(bool busy)
{
    // Qt stacks override cursors, so each push needs exactly one pop. Two calls with true push
    // once, and a false while idle pops nothing that other code pushed.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

template <class Action>
void FileListBox::withBusyCursor(Action&& action)
{
    const ScopeExit restore([this] { setBusy(false); });
    action();
}

void FileListBox::setMask(const std::string& maskList)
{
    withBusyCursor([&] { m_list.setMask(maskList); });
}

void FileListBox::applyPath(const std::string& path, std::optional<DirectoryPass> pass)
{
    withBusyCursor([&] { m_list.applyPath(path, std::move(pass)); });
}

void FileListBox::reread()
{
    withBusyCursor([&] { m_list.reread(); });
}

RunOutcome FileListBox::runRename(const RenameRequest& request, RenameObserver* observer, StepRecorder* steps)
{
    RunOutcome outcome;
    withBusyCursor([&] { outcome = runListedBatch(m_list, request, observer, steps); });
    return outcome;
}

void FileListBox::showEvent(QShowEvent* event)
{
    UniformRowListView::showEvent(event);
    if (m_shownOnce)
        return;
    // Set before the re-read, so a show event during it, or after one that failed, does not start
    // another.
    m_shownOnce = true;
    runGuarded([this] { withBusyCursor([this] { m_list.rereadServedBy(std::move(m_startPass)); }); });
    // A moved-from optional still holds a value; this drops it.
    m_startPass.reset();
}

} // namespace marv
