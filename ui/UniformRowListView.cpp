#include "ui/UniformRowListView.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStylePainter>

#include <algorithm>

namespace marv {

namespace {

// The first and last row an area of the contents meets, as QListView counts
// them: a row meets an area from its top to the next row's top, the last
// one down to the contents' bottom edge included. Empty when first > last.
struct RowSpan {
    int first = 0;
    int last = -1;
};

[[nodiscard]] RowSpan rowsMeeting(const QRect& area, int rows, int rowHeight)
{
    const qint64 bottomEdge = qint64(rows) * rowHeight;
    if (rows <= 0 || rowHeight <= 0 || area.right() < 0 || area.bottom() < 0 || area.top() > bottomEdge)
        return {};
    const int first = std::clamp(area.top() / rowHeight, 0, rows - 1);
    const int last = int(std::min<qint64>(area.bottom() / rowHeight, rows - 1));
    return {first, last};
}

} // namespace

UniformRowListView::UniformRowListView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
}

int UniformRowListView::rowCount() const
{
    const QAbstractItemModel* const rows = model();
    if (rows == nullptr || rows->columnCount(rootIndex()) <= 0)
        return 0;
    return rows->rowCount(rootIndex());
}

QSize UniformRowListView::rowSize() const
{
    if (!m_rowSize.isValid()) {
        const int rows = rowCount();
        if (rows == 0)
            return {};
        // QListView's sample: the last row is likely the widest.
        const QModelIndex sample = indexOfRow(rows - 1);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = viewport()->rect();
        if (const QAbstractItemDelegate* delegate = itemDelegateForIndex(sample))
            m_rowSize = delegate->sizeHint(option, sample);
    }
    return m_rowSize;
}

int UniformRowListView::rowWidth() const
{
    return std::max(rowSize().width(), viewport()->width());
}

QModelIndex UniformRowListView::indexOfRow(int row) const
{
    return model() != nullptr ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

bool UniformRowListView::isRowEnabled(int row) const
{
    return (model()->flags(indexOfRow(row)) & Qt::ItemIsEnabled) != 0;
}

void UniformRowListView::settleLayout() const
{
    // A pending layout only refreshes the sample size and the scroll bars;
    // QListView runs it from its const queries in the same way.
    const_cast<UniformRowListView*>(this)->executeDelayedItemsLayout();
}

int UniformRowListView::rowUnder(const QPoint& point) const
{
    settleLayout();
    const int height = rowSize().height();
    const int x = point.x() + horizontalOffset();
    const int y = point.y() + verticalOffset();
    if (height <= 0 || x < 0 || x >= rowWidth() || y < 0 || y / height >= rowCount())
        return -1;
    return y / height;
}

void UniformRowListView::doItemsLayout()
{
    // Nothing to place row by row: a new sample, then the scroll bars.
    m_rowSize = QSize();
    QAbstractItemView::doItemsLayout();
}

void UniformRowListView::reset()
{
    m_rowSize = QSize();
    QListView::reset();
}

QRect UniformRowListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    settleLayout();
    const QSize size = rowSize();
    if (index.row() >= rowCount() || !size.isValid())
        return {};
    return {-horizontalOffset(), index.row() * size.height() - verticalOffset(), rowWidth(), size.height()};
}

QModelIndex UniformRowListView::indexAt(const QPoint& point) const
{
    const int row = rowUnder(point);
    return row < 0 ? QModelIndex() : indexOfRow(row);
}

int UniformRowListView::horizontalOffset() const
{
    const QScrollBar* bar = horizontalScrollBar();
    return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int UniformRowListView::verticalOffset() const
{
    // The vertical bar counts rows.
    return verticalScrollBar()->value() * std::max(rowSize().height(), 0);
}

void UniformRowListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (index.parent() != rootIndex() || index.column() != modelColumn())
        return;
    const QRect rect = visualRect(index);
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    if (hint == EnsureVisible) {
        if (rect.top() < area.top())
            hint = PositionAtTop;
        else if (rect.bottom() > area.bottom())
            hint = PositionAtBottom;
        else
            return; // as far in view as a row wider than the viewport gets
    }
    const int row = index.row();
    const int height = rowSize().height();
    if (row >= rowCount() || height <= 0)
        return;
    // The rows that fit from this one upwards, at least this one.
    const int shown = std::min(row + 1, std::max(1, area.height() / height));
    switch (hint) {
    case PositionAtTop:
        verticalScrollBar()->setValue(row);
        break;
    case PositionAtBottom:
        verticalScrollBar()->setValue(row - shown + 1);
        break;
    case PositionAtCenter:
        verticalScrollBar()->setValue(row - shown / 2);
        break;
    case EnsureVisible:
        break;
    }
}

QModelIndex UniformRowListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    settleLayout();
    const int rows = rowCount();
    const QModelIndex current = currentIndex();
    const auto enabledFrom = [&](int row, int step) {
        while (row >= 0 && row < rows && !isRowEnabled(row))
            row += step;
        return row >= 0 && row < rows ? row : -1;
    };
    if (!current.isValid()) {
        const int row = enabledFrom(0, 1);
        return row < 0 ? QModelIndex() : indexOfRow(row);
    }
    const int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: {
        const int above = enabledFrom(row - 1, -1);
        return above < 0 ? current : indexOfRow(above);
    }
    case MoveDown:
    case MoveNext: {
        const int below = enabledFrom(row + 1, 1);
        return below < 0 ? current : indexOfRow(below);
    }
    default:
        break;
    }
    const int height = rowSize().height();
    if (height <= 0 || rowWidth() <= 0)
        return indexOfRow(0);
    const int viewportHeight = viewport()->height();
    // A page keeps the first row of the next one in view: it moves by the
    // whole rows the viewport holds, less one.
    const int page = viewportHeight / height - 1;
    switch (cursorAction) {
    case MovePageUp:
        if (height >= viewportHeight)
            return moveCursor(MoveUp, modifiers);
        return indexOfRow(std::max(0, row - page));
    case MovePageDown:
        if (height >= viewportHeight)
            return moveCursor(MoveDown, modifiers);
        return indexOfRow(std::min(rows - 1, row + page));
    case MoveHome:
        return indexOfRow(0);
    case MoveEnd:
        return indexOfRow(rows - 1);
    default: // one column: nothing to the left or right
        return current;
    }
}

void UniformRowListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (selectionModel() == nullptr)
        return;
    settleLayout();
    const int rows = rowCount();
    const int height = rowSize().height();
    const QPoint offset(horizontalOffset(), verticalOffset());
    // The row a point of the viewport meets (to the right of a row counts).
    const auto rowMeeting = [&](const QPoint& point) {
        const RowSpan span = rowsMeeting(QRect(point + offset, QSize(1, 1)), rows, height);
        return span.first <= span.last ? span.last : -1;
    };
    QItemSelection selection;
    if (rect.width() == 1 && rect.height() == 1) {
        const int row = rowMeeting(rect.topLeft());
        if (row >= 0 && isRowEnabled(row))
            selection.select(indexOfRow(row), indexOfRow(row));
    } else if (state() == DragSelectingState) {
        const RowSpan span = rowsMeeting(rect.translated(offset), rows, height);
        if (span.first <= span.last)
            selection.select(indexOfRow(span.first), indexOfRow(span.last));
    } else {
        const int from = rowMeeting(rect.topLeft());
        const int to = rowMeeting(rect.bottomRight());
        if (from >= 0 && to >= 0 && isRowEnabled(from) && isRowEnabled(to))
            selection.select(indexOfRow(std::min(from, to)), indexOfRow(std::max(from, to)));
    }
    selectionModel()->select(selection, command);
}

QRegion UniformRowListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const QRect rect(visualRect(indexOfRow(range.top())).topLeft(),
                         visualRect(indexOfRow(range.bottom())).bottomRight());
        if (area.intersects(rect))
            region += rect;
    }
    return region;
}

void UniformRowListView::updateGeometries()
{
    QScrollBar* const across = horizontalScrollBar();
    QScrollBar* const down = verticalScrollBar();
    const int rows = rowCount();
    const QSize size = rowSize();
    if (geometry().isEmpty() || rows <= 0) {
        across->setRange(0, 0);
        down->setRange(0, 0);
    } else {
        const QSize contents(size.width(), int(std::min<qint64>(qint64(rows) * size.height(), INT_MAX)));
        const QSize available = contentsRect().marginsRemoved(viewportMargins()).size();
        across->setSingleStep(size.width());
        across->setPageStep(viewport()->width());
        // Where both bars come and go by themselves, one bar taking room
        // must not bring up the other for nothing (QTBUG-39902).
        const bool bothAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
                                  && horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
        const bool downWanted = contents.height() > available.height();
        const bool acrossWanted =
            contents.width() > available.width() - (downWanted ? down->width() : 0);
        if (bothAsNeeded && !acrossWanted)
            across->setRange(0, 0);
        else
            across->setRange(0, contents.width() - viewport()->width());
        // Down by whole rows: a page is the rows that fit entirely.
        const int page = contents.height() <= viewport()->height() ? rows + 1
                         : size.height() > 0                        ? viewport()->height() / size.height()
                                                                    : 0;
        down->setSingleStep(1);
        down->setPageStep(page);
        down->setRange(0, std::max(0, rows - page));
    }
    QAbstractItemView::updateGeometries();
    // Show or hide the bars now rather than in a queued call, so that the
    // viewport has its size before anything asks where a row is.
    setViewportMargins(viewportMargins());
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        across->setRange(0, 0);
}

void UniformRowListView::scrollContentsBy(int dx, int dy)
{
    // QListView's own first: it stops the delayed scroll to a clicked row
    // that a scroll by the user cancels, and moves nothing since it has laid
    // out no row.
    QListView::scrollContentsBy(0, 0);
    const int rows = rowCount();
    if (rows == 0)
        return;
    if (dy != 0) {
        // dy counts rows; the viewport moves by pixels.
        const int now = std::clamp(verticalScrollBar()->value(), 0, rows);
        const int before = std::clamp(now + dy, 0, rows);
        dy = (before - now) * std::max(rowSize().height(), 0);
    }
    if (isRightToLeft())
        dx = -dx;
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
}

void UniformRowListView::paintEvent(QPaintEvent* event)
{
    if (itemDelegate() == nullptr)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStylePainter painter(viewport());
    const RowSpan span = rowsMeeting(event->rect().translated(horizontalOffset(), verticalOffset()), rowCount(),
                                     rowSize().height());
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    for (int row = span.first; row <= span.last; ++row) {
        const QModelIndex index = indexOfRow(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selections != nullptr && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool rowEnabled = isRowEnabled(row);
            option.state.setFlag(QStyle::State_Enabled, rowEnabled);
            option.palette.setCurrentColorGroup(rowEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
        if (alternatingRowColors()) {
            option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
            QStyleOptionViewItem background(option);
            background.state &= ~QStyle::State_Selected;
            painter.drawPrimitive(QStyle::PE_PanelItemViewRow, background);
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

bool UniformRowListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_hover = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

QSize UniformRowListView::viewportSizeHint() const
{
    const int rows = rowCount();
    const QSize size = rowSize();
    if (rows == 0 || !size.isValid())
        return QAbstractItemView::viewportSizeHint();
    return {size.width(), int(std::min<qint64>(qint64(rows) * size.height(), INT_MAX))};
}

// QListView's versions ask its own layout for the row's number, which it
// has not made; a row's number is its place in the list here.
void UniformRowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent focused(this, QAccessible::Focus);
        focused.setChild(current.row());
        QAccessible::updateAccessibility(&focused);
    }
}

void UniformRowListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        if (const QModelIndex added = selected.indexes().value(0); added.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(added.row());
            QAccessible::updateAccessibility(&event);
        }
        if (const QModelIndex removed = deselected.indexes().value(0); removed.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(removed.row());
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

} // namespace marv
