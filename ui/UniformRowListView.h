// A list view for a million rows of one size that keeps nothing per row.
//
// QListView lays out even uniform rows one by one: two ints per row (where
// the row starts, and which row each scroll step shows), 8 MB at a million
// rows and more while the lists grow, and a third copy each time it sets the
// scroll bar. This view is still a QListView, so that what Qt gives a list by
// its class stays (the style's look and item options, a screen reader's list
// with one child per row, uniformItemSizes), but it places rows by
// arithmetic: row r lies at r times the row height. QListView's own layout
// never runs.
//
// It shows what QListView shows in list mode with uniform item sizes, one
// column from top to bottom, no wrapping, scrolling by whole rows: every row
// takes the size hint of the last row (QListView's sample), is as wide as
// the viewport or that hint, whichever is wider, and the hint's width is what
// scrolls sideways. Hidden rows, spacing, a grid and the other flows are not
// supported.
//
//   UniformRowListView view;
//   view.setModel(&names);            // one column, uniform rows
//   view.setItemDelegate(&delegate);  // its size hint gives the row's size
//   view.visualRect(names.index(500, 0)); // QRect(0, 500 * h - verticalOffset(), w, h)
#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace marv {

class UniformRowListView : public QListView {
    Q_OBJECT
public:
    explicit UniformRowListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QSize viewportSizeHint() const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    [[nodiscard]] int rowCount() const;
    // The size every row takes: the delegate's hint for the last row.
    [[nodiscard]] QSize rowSize() const;
    // How wide a row is drawn: the hint, or the viewport where that is wider.
    [[nodiscard]] int rowWidth() const;
    // The row under a point of the viewport, or -1.
    [[nodiscard]] int rowUnder(const QPoint& point) const;
    [[nodiscard]] QModelIndex indexOfRow(int row) const;
    [[nodiscard]] bool isRowEnabled(int row) const;
    // Lays out a pending change first, as QListView does before it answers
    // where a row is.
    void settleLayout() const;

    mutable QSize m_rowSize;
    // Painted with the style's hover look; QAbstractItemView keeps its own privately.
    QPersistentModelIndex m_hover;
};

} // namespace marv
