// The file list control: a list view over the byte names of a browse
// FileList. Names are escaped for display only (see ShownName.h), each with
// its whole text as a tooltip; the model hands the view one row at a time, so
// 100,000 names show in one reset instead of one insertion each, and the view
// places its rows of one height by arithmetic (UniformRowListView.h), so a
// million names cost the view nothing per name.
//
//   FileListBox box(parent);
//   box.applyPath("/home/me/photos");   // lists it under the busy cursor
//   std::string_view first = box.entry(0);
#pragma once

#include "core/RenameRun.h"
#include "listing/FileList.h"
#include "ui/UniformRowListView.h"

#include <QAbstractListModel>

namespace marv {

class FileNamesModel : public QAbstractListModel {
public:
    FileNamesModel(const FileList& list, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Around every change of the list's entries.
    void entriesAboutToChange() { beginResetModel(); }
    void entriesChanged() { endResetModel(); }

private:
    const FileList& m_list;
};

class RowHeightDelegate;

class FileListBox : public UniformRowListView {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    const FileList& list() const { return m_list; }
    int count() const { return m_list.count(); }
    std::string_view entry(int index) const { return m_list.entry(index); }
    // A copy as strings (FileList::entries).
    [[nodiscard]] std::vector<std::string> entries() const { return m_list.entries(); }
    const std::string& directory() const { return m_list.directory(); }
    const std::string& mask() const { return m_list.mask(); }

    // Rows are this many pixels high (the window's font height by default).
    void setItemHeight(int pixels);
    int itemHeight() const;

    // These raise what the FileList raises; the wait cursor never outlives them.
    void setMask(const std::string& maskList);
    void applyPath(const std::string& path, std::optional<DirectoryPass> pass = {});
    // The first showing lists from this pass (the directory list's at
    // start-up) where it still describes the list's directory.
    void setStartPass(std::optional<DirectoryPass> pass) { m_startPass = std::move(pass); }
    void reread();
    // `steps`: where its renames record their steps (the window's step log).
    [[nodiscard]] RunOutcome runRename(const RenameRequest& request, RenameObserver* observer,
                                       StepRecorder* steps = nullptr);

protected:
    // The first showing performs the first re-read.
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(bool busy);
    template <class Action>
    void withBusyCursor(Action&& action);

    FileList m_list;
    FileNamesModel* m_model;
    RowHeightDelegate* m_delegate;
    bool m_busy = false;
    bool m_shownOnce = false;
    std::optional<DirectoryPass> m_startPass;
};

} // namespace marv
