// The preview: what "Search and Replace" would do now, as the batch model
// plays it (batch/BatchPlan.h), in a table of listed name, new name and what
// happens, with a summary line. The dialog's own "Search and Replace" presses
// the window's button, as enabled as that button is; Close changes nothing.
//
//   PreviewDialog dialog(planBatch(filebox->directory(), filebox->list().names(), request), window->BitBtn1, window);
//   dialog.exec();
#pragma once

#include "batch/BatchPlan.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace marv {

// What the table shows for a step: "renamed", "stays", "stops here: "<the
// error box's text>"", "not reached", "becomes hidden".
[[nodiscard]] QString outcomeText(const PlannedStep& step);
// How many would be renamed, how many stay, and where and why it would stop.
[[nodiscard]] QString summaryText(const BatchPlan& plan);

class PreviewModel : public QAbstractTableModel {
public:
    enum Column { ListedNameColumn, NewNameColumn, OutcomeColumn, ColumnCount };

    PreviewModel(BatchPlan plan, QObject* parent);

    [[nodiscard]] const BatchPlan& plan() const { return m_plan; }
    // The step that row `row` shows.
    [[nodiscard]] const PlannedStep& stepAt(int row) const;
    // Hiding the names that stay keeps every other row in list order.
    void setStayingHidden(bool hidden);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    BatchPlan m_plan;
    bool m_stayingHidden = false;
    std::vector<std::size_t> m_shownSteps; // while names that stay are hidden
};

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    // `searchAndReplace` is the window's button: its enabled state is followed,
    // and pressing the dialog's button closes the dialog and clicks it.
    PreviewDialog(BatchPlan plan, QPushButton* searchAndReplace, QWidget* owner);

    [[nodiscard]] PreviewModel* model() const { return m_model; }
    [[nodiscard]] QTableView* table() const { return m_table; }
    [[nodiscard]] QCheckBox* hideStaying() const { return m_hideStaying; }
    [[nodiscard]] QLabel* summary() const { return m_summary; }
    [[nodiscard]] QPushButton* runButton() const { return m_run; }
    [[nodiscard]] QPushButton* closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* m_windowButton;
    PreviewModel* m_model;
    QTableView* m_table;
    QCheckBox* m_hideStaying;
    QLabel* m_summary;
    QPushButton* m_run;
    QPushButton* m_close;
};

} // namespace marv
