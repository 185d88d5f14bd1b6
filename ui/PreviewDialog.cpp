#include "ui/PreviewDialog.h"

#include "ui/Translation.h"

#include "batch/FailureReason.h"
#include "core/IoErrorTexts.h"
#include "ui/FileListBox.h"
#include "ui/RenameOptionsPanel.h"
#include "ui/ShownName.h"
#include "ui/WindowRequest.h"
#include "ui/main.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <fcntl.h>

namespace marv {

namespace {

// Exactly what the error box would show for the failure, in the box's
// language (the message texts are in the catalogue, WindowTexts.cpp).
QString errorBoxText(const RenameResult& result)
{
    const std::string text = displayText(ioErrorText(result.code));
    return QCoreApplication::translate("Window", text.c_str());
}

QString notKnownText()
{
    return QCoreApplication::translate("Window", "not known yet");
}

} // namespace

QString outcomeText(const PlannedStep& step, const VolumeRules& rules)
{
    switch (step.outcome) {
    case PlannedOutcome::Renamed:
        return QCoreApplication::translate("Window", "renamed");
    case PlannedOutcome::BecomesHidden:
        return QCoreApplication::translate("Window", "becomes hidden");
    case PlannedOutcome::Stays:
        return QCoreApplication::translate("Window", "stays");
    case PlannedOutcome::NotReached: {
        if (step.result.ok())
            return QCoreApplication::translate("Window", "not reached");
        // What the batch would meet here once the failures before were mended.
        const QString reason = say(failureReason(rules, step.listedName, step.newName, step.result.errnoValue));
        return QCoreApplication::translate("Window", "not reached, then would fail: \"%1\"%2")
            .arg(errorBoxText(step.result), reason.isEmpty() ? QString() : QStringLiteral(" ") + reason);
    }
    case PlannedOutcome::StopsHere: {
        QString text = QCoreApplication::translate("Window", "stops here: \"%1\"").arg(errorBoxText(step.result));
        // Only a rename that failed half-way sets it; say where the file is.
        if (!step.result.strandedName.empty())
            text += QCoreApplication::translate("Window", " (the file is now named \"%1\")").arg(shownName(step.result.strandedName));
        return text;
    }
    }
    return {};
}

QString summaryText(const BatchPlan& plan, const NameList& names)
{
    QString text =
        QCoreApplication::translate("Window", "Renamed: %1. Stay as they are: %2.").arg(plan.renamedCount).arg(plan.staysCount);
    if (!plan.stopIndex)
        return text + QCoreApplication::translate("Window", " No rename fails.");
    const RenameResult* stop = plan.failureAt(*plan.stopIndex);
    return text
        + QCoreApplication::translate("Window", " Stops at name %1 of %2, \"%3\": \"%4\". Not reached: %5.")
              .arg(*plan.stopIndex + 1)
              .arg(names.size())
              .arg(shownName(names[*plan.stopIndex]), stop ? errorBoxText(*stop) : QString())
              .arg(plan.notReachedCount)
        + QCoreApplication::translate("Window", " Of those, would fail too: %1.").arg(plan.wouldFailCount);
}

PreviewModel::PreviewModel(QObject* parent)
    : QAbstractTableModel(parent), m_names(std::make_shared<const NameList>())
{
}

void PreviewModel::setNames(std::shared_ptr<const NameList> names)
{
    beginResetModel();
    m_names = std::move(names);
    m_plan.reset();
    m_filtering = false;
    m_shownSteps.clear();
    endResetModel();
}

void PreviewModel::setRequest(RenameRequest request)
{
    m_request = std::move(request);
    m_rule = NameRule(m_request);
    m_plan.reset();
    // The rows stay as they are (the ones shown while names that stay are
    // hidden too, until the new outcome says otherwise); their texts change.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void PreviewModel::setPlan(std::shared_ptr<const BatchPlan> plan)
{
    m_plan = std::move(plan);
    updateShownRows();
}

void PreviewModel::setStayingHidden(bool hidden)
{
    if (hidden == m_stayingHidden)
        return;
    m_stayingHidden = hidden;
    updateShownRows();
}

void PreviewModel::updateShownRows()
{
    if (!m_stayingHidden || m_plan == nullptr) {
        if (!m_stayingHidden && m_filtering) {
            beginResetModel();
            m_filtering = false;
            m_shownSteps.clear();
            endResetModel();
        } else if (rowCount() > 0) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
        }
        return;
    }
    beginResetModel();
    m_filtering = true;
    m_shownSteps.clear();
    const std::vector<bool>& keeps = m_plan->keepsName;
    auto failure = m_plan->failures.begin();
    for (std::size_t at = 0; at < keeps.size(); ++at) {
        while (failure != m_plan->failures.end() && failure->index < at)
            ++failure;
        const bool fails = failure != m_plan->failures.end() && failure->index == at;
        if (!keeps[at] || fails)
            m_shownSteps.push_back(std::uint32_t(at));
    }
    endResetModel();
}

std::size_t PreviewModel::stepIndexOf(int row) const
{
    return m_filtering ? m_shownSteps[std::size_t(row)] : std::size_t(row);
}

std::string PreviewModel::newNameAt(std::size_t at) const
{
    return m_rule.newNameFor((*m_names)[at], at);
}

PlannedStep PreviewModel::stepAt(int row) const
{
    const std::size_t at = stepIndexOf(row);
    PlannedStep step;
    step.listedName.assign((*m_names)[at]);
    step.newName = m_rule.newNameFor(step.listedName, at);
    if (m_plan != nullptr && at < m_plan->outcomes.size()) {
        step.outcome = m_plan->outcomes[at];
        if (const RenameResult* failure = m_plan->failureAt(at))
            step.result = *failure;
    }
    return step;
}

int PreviewModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_filtering ? m_shownSteps.size() : m_names->size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole && role != Qt::FontRole)
        return {};
    const PlannedStep step = stepAt(index.row());
    const bool known = m_plan != nullptr;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ListedNameColumn:
            return shownName(step.listedName);
        case NewNameColumn:
            return shownName(step.newName);
        default:
            return known ? outcomeText(step, m_plan->rules) : notKnownText();
        }
    case Qt::ToolTipRole:
        switch (index.column()) {
        case ListedNameColumn:
            return shownNameToolTip(step.listedName);
        case NewNameColumn:
            return shownNameToolTip(step.newName);
        default:
            return (known ? outcomeText(step, m_plan->rules) : notKnownText()).toHtmlEscaped();
        }
    case Qt::ForegroundRole: {
        // Greyed: what changes nothing, and what the batch would not reach
        // without meeting anything there.
        const bool greyed = known ? step.outcome == PlannedOutcome::Stays
                                        || (step.outcome == PlannedOutcome::NotReached && step.result.ok())
                                  : step.newName == step.listedName;
        if (greyed)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    }
    case Qt::FontRole:
        if (known && (step.outcome == PlannedOutcome::StopsHere || step.outcome == PlannedOutcome::BecomesHidden)) {
            QFont font = QApplication::font();
            font.setBold(step.outcome == PlannedOutcome::StopsHere);
            font.setItalic(step.outcome == PlannedOutcome::BecomesHidden);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ListedNameColumn:
        return QCoreApplication::translate("Window", "Listed name");
    case NewNameColumn:
        return QCoreApplication::translate("Window", "New name");
    case OutcomeColumn:
        return QCoreApplication::translate("Window", "What happens");
    default:
        return {};
    }
}

PreviewDialog::PreviewDialog(TForm1& window) : QDialog(&window), m_window(window), m_windowButton(window.BitBtn1)
{
    setWindowTitle(QStringLiteral("Preview"));
    setModal(false);
    m_worker = new PlanWorker(this);
    connect(m_worker, &PlanWorker::planned, this, &PreviewDialog::takeAnswer);
    m_model = new PreviewModel(this);

    // Empty until the rule options are placed here.
    m_optionsArea = new QVBoxLayout;
    m_optionsArea->setContentsMargins(0, 0, 0, 0);

    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setAccessibleName(QCoreApplication::translate("Window", "Names before and after"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    // Camera names differ at their end: cut them in the middle.
    m_table->setTextElideMode(Qt::ElideMiddle);
    // Every row equally high and no measuring of contents: the view then
    // lays out a million rows by arithmetic, not one row at a time.
    const int rowHeight = fontMetrics().height() + 4;
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->verticalHeader()->hide();
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    const int nameWidth = fontMetrics().averageCharWidth() * 28;
    columns->resizeSection(PreviewModel::ListedNameColumn, nameWidth);
    columns->resizeSection(PreviewModel::NewNameColumn, nameWidth);
    columns->resizeSection(PreviewModel::OutcomeColumn, nameWidth);
    columns->setStretchLastSection(true);

    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A fixed name, so that the text changing at every keystroke is not
    // read out; the outcome is told through the description, once known.
    m_summary->setAccessibleName(QCoreApplication::translate("Window", "Outcome of the batch"));

    m_hideStaying = new QCheckBox(QStringLiteral("Hide names that stay"), this);
    connect(m_hideStaying, &QCheckBox::toggled, m_model, &PreviewModel::setStayingHidden);

    m_run = new QPushButton(QStringLiteral("Search and Replace"), this);
    m_run->setAutoDefault(false);
    m_run->setEnabled(m_window.BitBtn1->isEnabled());
    m_windowButton->installEventFilter(this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setDefault(true);

    // The window's own button and handler run the batch; the file list's
    // re-read afterwards brings the rows to the folder's new state.
    connect(m_run, &QPushButton::clicked, this, [this] { m_window.BitBtn1->click(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    connect(m_window.search, &QLineEdit::textChanged, this, &PreviewDialog::requestChanged);
    connect(m_window.replace, &QLineEdit::textChanged, this, &PreviewDialog::requestChanged);
    connect(m_window.lcase, &QCheckBox::toggled, this, &PreviewDialog::requestChanged);
    // A new mask, another folder, a batch or an undo: the list is read anew.
    connect(m_window.filebox->model(), &QAbstractItemModel::modelReset, this, &PreviewDialog::listChanged);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_hideStaying);
    buttons->addStretch(1);
    buttons->addWidget(m_run);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_optionsArea);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_summary);
    layout->addLayout(buttons);

    resize(nameWidth * 3 + 40, rowHeight * 20);
    m_close->setFocus(Qt::OtherFocusReason);
}

void PreviewDialog::setOptionsPanel(QWidget* panel)
{
    if (panel == m_optionsPanel)
        return;
    if (m_optionsPanel != nullptr)
        m_optionsPanel->deleteLater();
    m_optionsPanel = panel;
    if (panel != nullptr) {
        panel->setParent(this);
        m_optionsArea->addWidget(panel);
        panel->show();
    }
}

void PreviewDialog::requestChanged()
{
    if (!isVisible())
        return;
    m_model->setRequest(requestFromWindow(m_window));
    replan();
}

void PreviewDialog::listChanged()
{
    if (!isVisible())
        return;
    // A copy the worker can read while the list moves on.
    m_model->setNames(std::make_shared<const NameList>(m_window.filebox->list().names()));
    m_model->setRequest(requestFromWindow(m_window));
    replan();
}

void PreviewDialog::replan()
{
    const RenameRequest request = requestFromWindow(m_window);
    // An expression RE2 refuses: its words in the options' line and the
    // summary, and nothing to play (neither button renames anything).
    if (auto* options = qobject_cast<RenameOptionsPanel*>(m_optionsPanel); options && !options->showProblemOf(request)) {
        m_worker->cancel();
        m_summary->setText(options->problemLine()->text());
        m_summary->setAccessibleDescription(m_summary->text());
        return;
    }
    showNotKnown();
    PlanJob job;
    job.path = m_window.filebox->directory();
    // The file list keeps the process in its folder.
    Result<FileDescriptor> here = openFile(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!here) {
        m_worker->cancel();
        const QString text = errorBoxText(RenameResult{messageCodeFromErrno(here.error()), here.error()});
        m_summary->setText(text);
        m_summary->setAccessibleDescription(text);
        return;
    }
    job.directory = std::move(here).value();
    job.names = m_model->sharedNames();
    job.request = request;
    m_worker->request(std::move(job));
}

void PreviewDialog::showNotKnown()
{
    // Only the text: the description keeps the last outcome told, so that a
    // screen reader hears the next one once, not every keystroke.
    m_summary->setText(QCoreApplication::translate("Window", "Outcome not known yet."));
}

void PreviewDialog::takeAnswer(const PlanAnswer& answer)
{
    QString text;
    if (answer.plan == nullptr) {
        text = answer.failure;
    } else {
        m_model->setPlan(answer.plan);
        text = summaryText(*answer.plan, m_model->names());
        // The stop's message whole: its column is made wide enough for it.
        if (answer.plan->stopIndex) {
            PlannedStep stop;
            stop.listedName.assign(m_model->names()[*answer.plan->stopIndex]);
            stop.newName = m_model->newNameAt(*answer.plan->stopIndex);
            stop.outcome = PlannedOutcome::StopsHere;
            if (const RenameResult* failure = answer.plan->failureAt(*answer.plan->stopIndex))
                stop.result = *failure;
            {
                const QString stopText = outcomeText(stop, answer.plan->rules);
                QFont bold = font();
                bold.setBold(true);
                const int wanted = QFontMetrics(bold).horizontalAdvance(stopText) + 4 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
                QHeaderView* columns = m_table->horizontalHeader();
                if (columns->sectionSize(PreviewModel::OutcomeColumn) < wanted) {
                    columns->setStretchLastSection(false);
                    columns->resizeSection(PreviewModel::OutcomeColumn, wanted);
                }
            }
        }
    }
    m_summary->setText(text);
    if (m_summary->accessibleDescription() != text)
        m_summary->setAccessibleDescription(text);
}

void PreviewDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    listChanged();
}

void PreviewDialog::hideEvent(QHideEvent* event)
{
    // Nothing is followed while the window is closed, and the main window
    // alone does what it always did: the options go back to the program's
    // own rule (not when the desktop merely hides the window, minimised).
    m_worker->cancel();
    if (!event->spontaneous())
        if (auto* options = qobject_cast<RenameOptionsPanel*>(m_optionsPanel))
            options->reset();
    QDialog::hideEvent(event);
}

bool PreviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The button held apart: the filter also sees events while the window
    // is being taken down, when its members may no longer be asked.
    if (watched == m_windowButton && event->type() == QEvent::EnabledChange)
        m_run->setEnabled(m_windowButton->isEnabled());
    return QDialog::eventFilter(watched, event);
}

PreviewDialog* previewOf(TForm1& window)
{
    if (auto* preview = window.findChild<PreviewDialog*>(QString(), Qt::FindDirectChildrenOnly))
        return preview;
    auto* preview = new PreviewDialog(window);
    // The rename rules' options, above the rows: in force while the preview
    // is shown, back at the program's own rule once it is closed.
    auto* options = new RenameOptionsPanel;
    preview->setOptionsPanel(options);
    QObject::connect(options, &RenameOptionsPanel::changed, preview, &PreviewDialog::requestChanged);
    // Beside the window, not over it.
    preview->move(window.frameGeometry().topRight() + QPoint(8, 0));
    return preview;
}

} // namespace marv
