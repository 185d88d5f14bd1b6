/*
 * Gives the rows one height and, where an indent step is set, shifts a row right by its level
 * before the stock painting.
 */
#include "ui/RowHeightDelegate.h"

namespace marv {

RowHeightDelegate::RowHeightDelegate(int rowHeight, int indentStep, QObject* parent)
    : QStyledItemDelegate(parent), m_rowHeight(rowHeight), m_indentStep(indentStep)
{
}

QSize RowHeightDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(m_rowHeight);
    return size;
}

void RowHeightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_indentStep == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem indented(option);
    // Level 2 with a step of 10 starts 20 pixels further right; the right edge stays, so the row
    // narrows. No level in the model reads as 0.
    indented.rect.setLeft(option.rect.left() + m_indentStep * index.data(IndentLevelRole).toInt());
    QStyledItemDelegate::paint(painter, indented, index);
}

} // namespace marv
