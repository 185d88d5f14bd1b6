// Item delegate of the file-system lists: a fixed row height, and for the
// directory list an indentation taken from the model.
#pragma once

#include <QStyledItemDelegate>

namespace marv {

// Role under which a model gives a row's indentation level (int).
inline constexpr int IndentLevelRole = Qt::UserRole + 1;

class RowHeightDelegate : public QStyledItemDelegate {
public:
    RowHeightDelegate(int rowHeight, int indentStep, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int rowHeight) { m_rowHeight = rowHeight; }

private:
    int m_rowHeight;
    int m_indentStep;
};

} // namespace marv
