#include "ui/RunProgress.h"

#include "ui/Translation.h"

#include "core/StopSignals.h"
#include "ui/ApplicationTitle.h"
#include "ui/ShownName.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace marv {
namespace {

RunProgress::TestHooks& testHooks()
{
    static RunProgress::TestHooks hooks;
    return hooks;
}

// A long name is shortened in its middle, where its start and its end (the
// extension) stay readable, and the dialog keeps its width.
constexpr int kNameWidthInCharacters = 48;

// Esc and the close box ask for the stop as Cancel does, and none of the
// three takes the dialog away before the run is over: once it is hidden,
// input would reach the main window again while the rename in hand ends.
class StayingProgressDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;

    void reject() override { emit canceled(); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        emit canceled();
    }
};

int clampedToInt(std::size_t value)
{
    return int(std::min<std::size_t>(value, INT_MAX));
}

} // namespace

void RunProgress::setTestHooks(TestHooks hooks)
{
    testHooks() = std::move(hooks);
}

RunProgress::RunProgress(QWidget* owner) : m_owner(owner), m_start(now()), m_nextTurn(m_start + kShowAfter) { }

RunProgress::~RunProgress()
{
    if (m_dialog)
        QApplication::restoreOverrideCursor();
}

RunProgress::Clock::time_point RunProgress::now() const
{
    const auto hooked = testHooks().now;
    return hooked ? hooked() : Clock::now();
}

bool RunProgress::stopRequested()
{
    // A stop signal ends the batch as Cancel does, between two renames.
    return m_stopAsked || stopSignal() != 0;
}

void RunProgress::starting(std::size_t index, std::size_t total, const std::string& listedName)
{
    if (const auto& step = testHooks().beforeEachRename)
        step(index);
    const Clock::time_point time = now();
    if (time < m_nextTurn)
        return;
    m_nextTurn = time + kTurnEvery;
    if (!m_dialog)
        open(total);
    show(index, total, listedName, time);
    QCoreApplication::processEvents();
}

void RunProgress::open(std::size_t total)
{
    auto dialog = std::make_unique<StayingProgressDialog>(m_owner);
    dialog->setWindowTitle(applicationTitle());
    // A screen reader names the dialog and its bar by what they show.
    dialog->setAccessibleName(QStringLiteral("Renaming files"));
    dialog->setWindowModality(Qt::ApplicationModal);
    // The run, not the dialog, decides when it is over.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // The dialog's own setValue() would show and hide it by its own clock:
    // the bar is set directly.
    m_bar = new QProgressBar(dialog.get());
    m_bar->setRange(0, clampedToInt(total));
    m_bar->setAccessibleName(QStringLiteral("Files renamed"));
    dialog->setBar(m_bar);
    // The button the dialog made itself: one set in its place would leave
    // the first one's Esc shortcut behind, and two make Esc do nothing.
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    m_cancel = dialog->findChild<QPushButton*>();
    // Its own cancel() would hide the dialog; the stop is the run's to make.
    // (The dialog ties the two by name, so only the same form unties them.)
    QObject::disconnect(dialog.get(), SIGNAL(canceled()), dialog.get(), SLOT(cancel()));
    QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(), [this] {
        m_stopAsked = true;
        if (m_cancel)
            m_cancel->setEnabled(false);
    });
    dialog->setMinimumWidth(dialog->fontMetrics().averageCharWidth() * (kNameWidthInCharacters + 8));
    m_dialog = std::move(dialog);
    // The list's wait cursor would hang over the Cancel button.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
}

void RunProgress::show(std::size_t index, std::size_t total, const std::string& listedName, Clock::time_point time)
{
    // The bar moves at every turn; the label, which a screen reader reads
    // out whenever it changes, once a second.
    if (time >= m_nextLabel) {
        m_nextLabel = time + kLabelEvery;
        const QFontMetrics metrics = m_dialog->fontMetrics();
        const QString name
            = metrics.elidedText(shownName(listedName), Qt::ElideMiddle, metrics.averageCharWidth() * kNameWidthInCharacters);
        m_dialog->setLabelText(QCoreApplication::translate("Window", "%1 of %2\n%3")
                                   .arg(QString::number(index + 1), QString::number(total), name));
    }
    m_bar->setValue(clampedToInt(index));
    if (!m_dialog->isVisible())
        m_dialog->show();
}

} // namespace marv
