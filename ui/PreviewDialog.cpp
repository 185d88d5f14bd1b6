#include "ui/PreviewDialog.h"

#include "ui/Translation.h"

#include "core/IoErrorTexts.h"
#include "ui/ShownName.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace marv {

namespace {

// Exactly what the error box would show for the failure, in the box's
// language (the message texts are in the catalogue, WindowTexts.cpp).
QString errorBoxText(const RenameResult& result)
{
    const std::string text = displayText(ioErrorText(result.code));
    return QCoreApplication::translate("Window", text.c_str());
}

bool isGreyed(PlannedOutcome outcome)
{
    return outcome == PlannedOutcome::Stays || outcome == PlannedOutcome::NotReached;
}

} // namespace

QString outcomeText(const PlannedStep& step)
{
    switch (step.outcome) {
    case PlannedOutcome::Renamed:
        return QCoreApplication::translate("Window", "renamed");
    case PlannedOutcome::BecomesHidden:
        return QCoreApplication::translate("Window", "becomes hidden");
    case PlannedOutcome::Stays:
        return QCoreApplication::translate("Window", "stays");
    case PlannedOutcome::NotReached:
        return QCoreApplication::translate("Window", "not reached");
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

QString summaryText(const BatchPlan& plan)
{
    QString text =
        QCoreApplication::translate("Window", "Renamed: %1. Stay as they are: %2.").arg(plan.renamedCount).arg(plan.staysCount);
    if (!plan.stopIndex)
        return text + QCoreApplication::translate("Window", " No rename fails.");
    const PlannedStep& stop = plan.steps[*plan.stopIndex];
    return text
        + QCoreApplication::translate("Window", " Stops at name %1 of %2, \"%3\": \"%4\". Not reached: %5.")
              .arg(*plan.stopIndex + 1)
              .arg(plan.steps.size())
              .arg(shownName(stop.listedName), errorBoxText(stop.result))
              .arg(plan.notReachedCount);
}

PreviewModel::PreviewModel(BatchPlan plan, QObject* parent) : QAbstractTableModel(parent), m_plan(std::move(plan)) { }

const PlannedStep& PreviewModel::stepAt(int row) const
{
    const std::size_t at = m_stayingHidden ? m_shownSteps[std::size_t(row)] : std::size_t(row);
    return m_plan.steps[at];
}

void PreviewModel::setStayingHidden(bool hidden)
{
    if (hidden == m_stayingHidden)
        return;
    beginResetModel();
    m_stayingHidden = hidden;
    m_shownSteps.clear();
    if (hidden) {
        m_shownSteps.reserve(m_plan.steps.size() - m_plan.staysCount);
        for (std::size_t at = 0; at < m_plan.steps.size(); ++at)
            if (m_plan.steps[at].outcome != PlannedOutcome::Stays)
                m_shownSteps.push_back(at);
    }
    endResetModel();
}

int PreviewModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_stayingHidden ? m_shownSteps.size() : m_plan.steps.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid))
        return {};
    const PlannedStep& step = stepAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ListedNameColumn:
            return shownName(step.listedName);
        case NewNameColumn:
            return shownName(step.newName);
        default:
            return outcomeText(step);
        }
    case Qt::ToolTipRole:
        switch (index.column()) {
        case ListedNameColumn:
            return shownNameToolTip(step.listedName);
        case NewNameColumn:
            return shownNameToolTip(step.newName);
        default:
            return outcomeText(step).toHtmlEscaped();
        }
    case Qt::ForegroundRole:
        if (isGreyed(step.outcome))
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::FontRole:
        if (step.outcome == PlannedOutcome::StopsHere || step.outcome == PlannedOutcome::BecomesHidden) {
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

PreviewDialog::PreviewDialog(BatchPlan plan, QPushButton* searchAndReplace, QWidget* owner)
    : QDialog(owner), m_windowButton(searchAndReplace)
{
    setWindowTitle(QStringLiteral("Preview"));
    m_model = new PreviewModel(std::move(plan), this);

    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    // Every row equally high and no measuring of contents: the view then
    // lays out 100,000 rows by arithmetic, not one row at a time.
    const int rowHeight = fontMetrics().height() + 4;
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->verticalHeader()->hide();
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    const int nameWidth = fontMetrics().averageCharWidth() * 28;
    columns->resizeSection(PreviewModel::ListedNameColumn, nameWidth);
    columns->resizeSection(PreviewModel::NewNameColumn, nameWidth);
    columns->setStretchLastSection(true);

    m_summary = new QLabel(summaryText(m_model->plan()), this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_hideStaying = new QCheckBox(QStringLiteral("Hide names that stay"), this);
    connect(m_hideStaying, &QCheckBox::toggled, m_model, &PreviewModel::setStayingHidden);

    m_run = new QPushButton(QStringLiteral("Search and Replace"), this);
    m_run->setAutoDefault(false);
    m_run->setEnabled(m_windowButton->isEnabled());
    m_windowButton->installEventFilter(this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setDefault(true);

    // The run changes what the rows describe: the dialog closes, and the
    // window shows the list as the run left it.
    connect(m_run, &QPushButton::clicked, this, [this] {
        done(QDialog::Accepted);
        m_windowButton->click();
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_hideStaying);
    buttons->addStretch(1);
    buttons->addWidget(m_run);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_summary);
    layout->addLayout(buttons);

    resize(nameWidth * 3 + 40, rowHeight * 20);
    m_close->setFocus(Qt::OtherFocusReason);
}

bool PreviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_windowButton && event->type() == QEvent::EnabledChange)
        m_run->setEnabled(m_windowButton->isEnabled());
    return QDialog::eventFilter(watched, event);
}

} // namespace marv
