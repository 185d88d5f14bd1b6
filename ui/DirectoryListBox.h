// The directory list control: the path rows and subdirectory rows of a
// DirectoryList, each with its folder icon and indented by depth, its
// name escaped as the file list's are and its whole path as a tooltip.
// A double click or Enter moves; a single click and the arrow keys only select.
#pragma once

#include "listing/DirectoryList.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QListView>

namespace marv {

class RowHeightDelegate;

class DirectoryRowsModel : public QAbstractListModel {
public:
    DirectoryRowsModel(const DirectoryList& list, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Around every change of the list's rows.
    void rowsAboutToChange() { beginResetModel(); }
    void rowsChanged() { endResetModel(); }

    QIcon iconFor(DirRowKind kind) const;

private:
    const DirectoryList& m_list;
    QIcon m_openFolder;
    QIcon m_currentFolder;
    QIcon m_closedFolder;
};

class DirectoryListBox : public QListView {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    const std::string& directory() const { return m_list.directory(); }
    const DirectoryList& list() const { return m_list; }
    // Moves through it raise `changed` like the widget's own moves.
    DirectoryList& list() { return m_list; }

    // Both raise EInOutError and then keep everything; on success `changed` follows.
    void openRow(int row);
    void moveTo(const std::string& path);

    void setItemHeight(int pixels);
    int itemHeight() const;

signals:
    // Once after each successful change of directory.
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void selectCurrentRow();

    DirectoryList m_list;
    DirectoryRowsModel* m_model;
    RowHeightDelegate* m_delegate;
};

} // namespace marv
