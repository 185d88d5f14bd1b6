/*
 * Shows a DirectoryList's rows in a QListView and turns Enter and left double clicks into moves.
 * The model keeps only a reference to the list and reads a row when asked, so the list's two
 * callbacks must bracket each change of rows with a model reset. Key and mouse moves run inside
 * runGuarded; direct calls of openRow and moveTo leave exceptions to the caller.
 */
#include "ui/DirectoryListBox.h"

#include "ui/ExceptionDisplay.h"
#include "ui/RowHeightDelegate.h"
#include "ui/ShownName.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace marv {

namespace {

// The style has no icon of its own for "the folder you are in": its open
// folder with a small arrow pointing at it.
QIcon currentFolderIcon(const QStyle& style)
{
    QPixmap pixmap = style.standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16);
    // The arrow takes 9/16 of the width: on a 16 pixel pixmap it is 9 pixels, drawn from (7, 7)
    // into the bottom right corner.
    const int mark = pixmap.width() * 9 / 16;
    QPainter painter(&pixmap);
    painter.drawPixmap(pixmap.width() - mark, pixmap.height() - mark,
                       style.standardIcon(QStyle::SP_ArrowRight).pixmap(mark, mark));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

DirectoryRowsModel::DirectoryRowsModel(const DirectoryList& list, QObject* parent)
    : QAbstractListModel(parent), m_list(list)
{
    // Taken from the style once, so that data() only hands out shared copies.
    const QStyle* style = QApplication::style();
    m_openFolder = style->standardIcon(QStyle::SP_DirOpenIcon);
    m_currentFolder = currentFolderIcon(*style);
    m_closedFolder = style->standardIcon(QStyle::SP_DirClosedIcon);
}

int DirectoryRowsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_list.rows().size());
}

QVariant DirectoryRowsModel::data(const QModelIndex& index, int role) const
{
    // A row past the end means a view kept an index across a reset: checkIndex says so.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return {};
    const DirRow& row = m_list.rows()[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return shownName(row.text);
    case Qt::ToolTipRole:
        return shownNameToolTip(row.path);
    case Qt::DecorationRole:
        return iconFor(row.kind);
    case IndentLevelRole:
        return row.depth;
    default:
        return {};
    }
}

QIcon DirectoryRowsModel::iconFor(DirRowKind kind) const
{
    switch (kind) {
    case DirRowKind::OpenFolder:
        return m_openFolder;
    case DirRowKind::CurrentFolder:
        return m_currentFolder;
    // Leaves the switch for the return below it, which also covers a value outside the
    // enumeration.
    case DirRowKind::ClosedFolder:
        break;
    }
    return m_closedFolder;
}

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListView(parent)
{
    m_model = new DirectoryRowsModel(m_list, this);
    setModel(m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_delegate = new RowHeightDelegate(16, 8, this);
    setItemDelegate(m_delegate);
    setIconSize(QSize(14, 14));
    // The reset begins while the old rows stand and ends once the new ones are in. It drops the
    // view's current index, so the row is selected after it, and the signal goes last so that
    // listeners find the selection in place.
    m_list.rowsAboutToChange = [this] { m_model->rowsAboutToChange(); };
    m_list.changed = [this] {
        m_model->rowsChanged();
        selectCurrentRow();
        emit changed();
    };
    // The callback has not run for the rows the list starts with.
    selectCurrentRow();
}

void DirectoryListBox::selectCurrentRow()
{
    // A row out of range gives an invalid index, which leaves no row current.
    const QModelIndex current = m_model->index(m_list.currentRow());
    setCurrentIndex(current);
    scrollTo(current);
}

void DirectoryListBox::openRow(int row)
{
    m_list.openRow(row);
}

void DirectoryListBox::moveTo(const std::string& path)
{
    m_list.moveTo(path);
}

void DirectoryListBox::setItemHeight(int pixels)
{
    m_delegate->setRowHeight(pixels);
    // Two pixels less than the row, the constructor's proportion: 16 gives 14.
    setIconSize(QSize(pixels - 2, pixels - 2));
    scheduleDelayedItemsLayout();
}

int DirectoryListBox::itemHeight() const
{
    return m_delegate->rowHeight();
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QModelIndex current = currentIndex();
        // Without a current row nothing opens, yet the key is still accepted and goes no further.
        if (current.isValid())
            runGuarded([&] { openRow(current.row()); });
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Looked up before the base class handles the click, whose signals may run other code. A click
    // below the last row gives an invalid index and opens nothing.
    const QModelIndex target = indexAt(event->position().toPoint());
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && target.isValid())
        runGuarded([&] { openRow(target.row()); });
}

} // namespace marv
