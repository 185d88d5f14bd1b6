// The live preview: what "Search and Replace" would do now, as the batch model
// plays it (batch/BatchPlan.h), in a table of listed name, new name and what
// happens, with a summary line. The window stays open beside the main window
// and follows its fields, its options and its folder as they change: the rows
// in view show the new names at once (each row's name is made when it is
// painted), and the outcome of the whole batch (the stop, every clash after
// it, the counts) follows from a worker thread (PlanWorker); until then the
// window says it is not known yet. Its own "Search and Replace" presses the
// window's button, as enabled as that button is; the rows then show the
// folder as the batch left it. Close changes nothing.
//
//   auto* preview = new PreviewDialog(*Form1);   // a child of the window
//   preview->setOptionsPanel(panel);             // shown above the rows
//   preview->show();
#pragma once

#include "batch/BatchPlan.h"
#include "core/NameRule.h"
#include "ui/PlanWorker.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;
class TForm1;

namespace marv {

// What the table shows for a step: "renamed", "stays", "stops here: "<the
// error box's text>"", "not reached" (with what it would meet after the
// stop), "becomes hidden".
[[nodiscard]] QString outcomeText(const PlannedStep& step, const VolumeRules& rules);
// How many would be renamed, how many stay, where and why it would stop, and
// how many after the stop would fail too.
[[nodiscard]] QString summaryText(const BatchPlan& plan, const NameList& names);

class PreviewModel : public QAbstractTableModel {
public:
    enum Column { ListedNameColumn, NewNameColumn, OutcomeColumn, ColumnCount };

    explicit PreviewModel(QObject* parent);

    // The listed names; the outcome is not known until setPlan().
    void setNames(std::shared_ptr<const NameList> names);
    // The request the new names come from; the outcome is not known until setPlan().
    void setRequest(RenameRequest request);
    // The new name of the listed name at `at`, by the request's rule.
    [[nodiscard]] std::string newNameAt(std::size_t at) const;
    // The outcome of the names and request set last.
    void setPlan(std::shared_ptr<const BatchPlan> plan);
    [[nodiscard]] const BatchPlan* plan() const { return m_plan.get(); }
    [[nodiscard]] bool outcomeKnown() const { return m_plan != nullptr; }
    [[nodiscard]] const NameList& names() const { return *m_names; }
    [[nodiscard]] std::shared_ptr<const NameList> sharedNames() const { return m_names; }

    // The step that row `row` shows; its outcome is NotReached until the
    // outcome is known.
    [[nodiscard]] PlannedStep stepAt(int row) const;
    // Hiding the names that stay (every row whose name is kept, the ones
    // after the stop too, but not one that would fail) keeps the others in
    // list order; it takes effect once the outcome is known.
    void setStayingHidden(bool hidden);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    [[nodiscard]] std::size_t stepIndexOf(int row) const;
    // Rows now shown from the plan and the hiding, with a reset where their number changes.
    void updateShownRows();

    std::shared_ptr<const NameList> m_names;
    RenameRequest m_request;
    NameRule m_rule{RenameRequest{}}; // made once per request, as a batch makes it
    std::shared_ptr<const BatchPlan> m_plan;
    bool m_stayingHidden = false;
    bool m_filtering = false;              // m_shownSteps stands for the rows
    std::vector<std::uint32_t> m_shownSteps; // while names that stay are hidden
};

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    // A child of `window`, following its fields and file list while shown.
    explicit PreviewDialog(TForm1& window);

    // Shows `panel` above the rows (the preview takes it over); null shows nothing there.
    void setOptionsPanel(QWidget* panel);
    [[nodiscard]] QWidget* optionsPanel() const { return m_optionsPanel; }

    [[nodiscard]] PreviewModel* model() const { return m_model; }
    [[nodiscard]] QTableView* table() const { return m_table; }
    [[nodiscard]] QCheckBox* hideStaying() const { return m_hideStaying; }
    [[nodiscard]] QLabel* summary() const { return m_summary; }
    [[nodiscard]] QPushButton* runButton() const { return m_run; }
    [[nodiscard]] QPushButton* closeButton() const { return m_close; }
    [[nodiscard]] bool outcomeKnown() const { return m_model->outcomeKnown(); }

public slots:
    // The request changed (a field, an option): new names at once, the outcome anew.
    void requestChanged();
    // The file list changed (the mask, the folder, a batch): everything anew.
    void listChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void replan();
    void takeAnswer(const PlanAnswer& answer);
    void showNotKnown();

    TForm1& m_window;
    QPushButton* m_windowButton; // the window's BitBtn1
    PlanWorker* m_worker;
    QVBoxLayout* m_optionsArea;
    QWidget* m_optionsPanel = nullptr;
    PreviewModel* m_model;
    QTableView* m_table;
    QCheckBox* m_hideStaying;
    QLabel* m_summary;
    QPushButton* m_run;
    QPushButton* m_close;
};

// The window's live preview, made on first use.
[[nodiscard]] PreviewDialog* previewOf(TForm1& window);

} // namespace marv
