/*
 * Lets the user choose how names are searched, cased and numbered, and carries those choices into
 * a RenameRequest. The widgets themselves are the only state: applyTo() and anyChosen() read them
 * afresh at each call. A change by the user ends in changed(), upon which a listener can build a
 * new request and have showProblemOf() test it before planning. reset() puts the starting values
 * back and announces that once.
 */
#include "ui/RenameOptionsPanel.h"

#include "core/NameRule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// A text marked for the catalogue where it was written.
QString text(const char* source)
{
    // The context has to be the "Window" of the QT_TRANSLATE_NOOP marks, or the lookup would miss
    // and give the source text back.
    return QCoreApplication::translate("Window", source);
}

// The rows of the letter-case list, in the order of marv::NameCase.
constexpr const char* kCaseNames[] = {
    QT_TRANSLATE_NOOP("Window", "As it is"),
    QT_TRANSLATE_NOOP("Window", "lower case"),
    QT_TRANSLATE_NOOP("Window", "UPPER CASE"),
    QT_TRANSLATE_NOOP("Window", "Capitalised Words"),
};

// Takes the accessible name untranslated, as marked by the caller. The box has no parent yet; the
// panel's layout gives it one.
QSpinBox* counterBox(int lowest, int highest, int value, const char* accessibleName)
{
    auto* box = new QSpinBox;
    // The range goes first: a new spin box allows 0 to 99 and would clip a value outside that.
    box->setRange(lowest, highest);
    box->setValue(value);
    box->setAccessibleName(text(accessibleName));
    return box;
}

} // namespace

RenameOptionsPanel::RenameOptionsPanel(QWidget* parent)
    : QWidget(parent),
      m_expression(new QCheckBox(QCoreApplication::translate("Window", "Regular e&xpression"))),
      m_ignoreCase(new QCheckBox(QCoreApplication::translate("Window", "I&gnore case"))),
      m_case(new QComboBox),
      m_numbering(new QCheckBox(QCoreApplication::translate("Window", "&Number (# in Replace with)"))),
      m_start(counterBox(-999999999, 999999999, 1, QT_TRANSLATE_NOOP("Window", "First number"))),
      m_step(counterBox(-999999, 999999, 1, QT_TRANSLATE_NOOP("Window", "Step between numbers"))),
      m_width(counterBox(1, 255, 1, QT_TRANSLATE_NOOP("Window", "Digits at least"))),
      m_problem(new QLabel)
{
    setObjectName(QStringLiteral("renameOptions"));
    m_expression->setAccessibleName(QCoreApplication::translate("Window", "Search as a regular expression"));
    m_ignoreCase->setAccessibleName(QCoreApplication::translate("Window", "Ignore letter case in the search"));
    // Filled before the signals are connected, since the first row added moves the current index
    // from -1 to 0. A row's position is its value in applyTo(), so the order matters.
    for (const char* name : kCaseNames)
        m_case->addItem(text(name));
    m_case->setAccessibleName(QCoreApplication::translate("Window", "Letter case of the new names"));
    m_numbering->setAccessibleName(QCoreApplication::translate("Window", "Number the new names"));
    m_problem->setAccessibleName(QCoreApplication::translate("Window", "Problem with the expression"));
    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setForegroundRole(QPalette::BrightText);
    m_problem->setVisible(false);

    auto* caseLabel = new QLabel(QCoreApplication::translate("Window", "Letter &case:"));
    // As its buddy, the list gets the focus when the label's shortcut is pressed.
    caseLabel->setBuddy(m_case);
    auto* startLabel = new QLabel(QCoreApplication::translate("Window", "&From:"));
    startLabel->setBuddy(m_start);
    auto* stepLabel = new QLabel(QCoreApplication::translate("Window", "S&tep:"));
    stepLabel->setBuddy(m_step);
    auto* widthLabel = new QLabel(QCoreApplication::translate("Window", "&Digits:"));
    widthLabel->setBuddy(m_width);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_expression, 0, 0);
    layout->addWidget(m_ignoreCase, 0, 1);
    layout->addWidget(caseLabel, 0, 2);
    layout->addWidget(m_case, 0, 3);
    auto* counter = new QHBoxLayout;
    counter->addWidget(m_numbering);
    counter->addWidget(startLabel);
    counter->addWidget(m_start);
    counter->addWidget(stepLabel);
    counter->addWidget(m_step);
    counter->addWidget(widthLabel);
    counter->addWidget(m_width);
    counter->addStretch(1);
    // Adding the row to the panel's layout also makes the panel the parent of the widgets in it.
    layout->addLayout(counter, 1, 0, 1, 4);
    layout->addWidget(m_problem, 2, 0, 1, 4);
    // Column 4 holds no widget and takes up the spare width, so the options stay together at the
    // left.
    layout->setColumnStretch(4, 1);

    // Comes after the layout is filled, because setTabOrder() needs both widgets in the same
    // window.
    setTabOrder(m_expression, m_ignoreCase);
    setTabOrder(m_ignoreCase, m_case);
    setTabOrder(m_case, m_numbering);
    setTabOrder(m_numbering, m_start);
    setTabOrder(m_start, m_step);
    setTabOrder(m_step, m_width);

    // Sets the number boxes to match the unticked box by hand, as no toggled signal has been sent
    // yet.
    followNumbering();
    connect(m_expression, &QCheckBox::toggled, this, &RenameOptionsPanel::changed);
    connect(m_ignoreCase, &QCheckBox::toggled, this, &RenameOptionsPanel::changed);
    connect(m_case, &QComboBox::currentIndexChanged, this, &RenameOptionsPanel::changed);
    connect(m_numbering, &QCheckBox::toggled, this, [this] {
        // Before changed(), so that listeners find the number boxes already in their new state.
        followNumbering();
        emit changed();
    });
    for (QSpinBox* box : {m_start, m_step, m_width})
        connect(box, &QSpinBox::valueChanged, this, &RenameOptionsPanel::changed);
}

void RenameOptionsPanel::followNumbering()
{
    const bool on = m_numbering->isChecked();
    for (QSpinBox* box : {m_start, m_step, m_width})
        box->setEnabled(on);
}

// Overwrites the four option fields and leaves the rest of the request, such as its texts, to the
// caller.
void RenameOptionsPanel::applyTo(marv::RenameRequest& request) const
{
    request.searchKind = m_expression->isChecked() ? marv::SearchKind::Expression : marv::SearchKind::Text;
    request.searchCase = m_ignoreCase->isChecked() ? marv::SearchCase::Ignored : marv::SearchCase::Exact;
    // Rows 0 to 3 stand for the values of NameCase: "UPPER CASE" is row 2 and so becomes value 2.
    request.nameCase = static_cast<marv::NameCase>(m_case->currentIndex());
    // With numbering off, the request gets the defaults, whatever the disabled boxes still hold.
    request.numbering = marv::Numbering{};
    if (m_numbering->isChecked())
        request.numbering = {marv::Counting::On, m_start->value(), m_step->value(), m_width->value()};
}

// The number boxes do not count by themselves: a first number of 7 with numbering unticked still
// gives false.
bool RenameOptionsPanel::anyChosen() const
{
    return m_expression->isChecked() || m_ignoreCase->isChecked() || m_case->currentIndex() != 0 ||
           m_numbering->isChecked();
}

// Makes a rule from the request only to learn whether it can be made, then discards it. It tests
// the request it is given, not the widgets, so the caller must have applied the options first. On
// false, the preview cancels its worker and copies the problem line into its summary.
bool RenameOptionsPanel::showProblemOf(const marv::RenameRequest& request)
{
    const marv::RuleOrProblem made = marv::NameRule::make(request);
    if (made.ok()) {
        m_problem->clear();
        m_problem->setVisible(false);
        return true;
    }
    // RE2's words are English, and the expression's own text; shown as they are.
    const QString words = QString::fromUtf8(made.problem.c_str());
    m_problem->setText(made.problemWith == marv::ProblemWith::Expression ? QCoreApplication::translate("Window", "Not a valid expression: %1").arg(words)
                                                                         : QCoreApplication::translate("Window", "Not a valid replacement: %1").arg(words));
    m_problem->setVisible(true);
    return false;
}

void RenameOptionsPanel::reset()
{
    {
        // Without the blockers each value that differs would send its own changed(), and the
        // preview would replan for each. They are released at the closing brace, before the single
        // changed() below.
        const QSignalBlocker blockers[] = {QSignalBlocker(m_expression), QSignalBlocker(m_ignoreCase),
                                           QSignalBlocker(m_case), QSignalBlocker(m_numbering),
                                           QSignalBlocker(m_start), QSignalBlocker(m_step),
                                           QSignalBlocker(m_width)};
        m_expression->setChecked(false);
        m_ignoreCase->setChecked(false);
        m_case->setCurrentIndex(0);
        m_numbering->setChecked(false);
        m_start->setValue(1);
        m_step->setValue(1);
        m_width->setValue(1);
    }
    // The blocked toggled signal could not do this, so the number boxes would stay enabled beside
    // an unticked box.
    followNumbering();
    m_problem->clear();
    m_problem->setVisible(false);
    // Sent even if every option already had its starting value.
    emit changed();
}
