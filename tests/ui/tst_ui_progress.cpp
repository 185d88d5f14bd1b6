// Long runs through the button under the offscreen platform: the progress
// dialog that a run shows once it has gone on for a second, Cancel, which
// stops it after the rename in hand, the dialog's modality, and a short run
// that shows nothing. Each run is made long by a clock of the test's own that
// moves on before every rename, never by waiting.
#include "UiTestSupport.h"

#include "ui/ApplicationTitle.h"
#include "ui/FileListBox.h"
#include "ui/RunProgress.h"
#include "ui/main.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>

using marv::RunProgress;
using marv::test::ScratchDirectory;
using marv::test::SeenBox;
using Names = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

RunProgress::Clock::time_point g_now;

RunProgress::Clock::time_point testNow()
{
    return g_now;
}

// What the test saw before each rename of a run (and of any run nested in it).
struct RunWatch {
    std::vector<std::size_t> indexes;
    std::vector<bool> dialogShown;
    QString labelBefore3;
    int barBefore3 = -1;
    Qt::WindowModality modality = Qt::NonModal;
    QString titleBefore3;
};

QProgressDialog* shownDialog()
{
    return qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
}

// Every rename "takes" `step` on the test's clock; `action(index)` runs
// before the rename of that index, after the watch has looked.
void hookRuns(RunWatch& watch, RunProgress::Clock::duration step,
              std::function<void(std::size_t)> action = [](std::size_t) { })
{
    RunProgress::setTestHooks({&testNow, [&watch, step, action](std::size_t index) {
                                   g_now += step;
                                   watch.indexes.push_back(index);
                                   QProgressDialog* dialog = shownDialog();
                                   watch.dialogShown.push_back(dialog != nullptr && dialog->isVisible());
                                   if (index == 3 && dialog) {
                                       watch.labelBefore3 = dialog->labelText();
                                       if (auto* bar = dialog->findChild<QProgressBar*>())
                                           watch.barBefore3 = bar->value();
                                       watch.modality = dialog->windowModality();
                                       watch.titleBefore3 = dialog->windowTitle();
                                   }
                                   action(index);
                               }});
}

struct CancelPress {
    bool pressed = false;
    bool dialogStillShown = false;
    bool buttonStillEnabled = true;
};

// Presses the dialog's Cancel button as the user would, at the next turn of
// the event loop, which only the run's dialog can give.
void pressCancelAtTheNextTurn(CancelPress& press)
{
    QTimer::singleShot(0, [&press] {
        QProgressDialog* dialog = shownDialog();
        auto* cancel = dialog ? dialog->findChild<QPushButton*>() : nullptr;
        if (!cancel || cancel->text() != QStringLiteral("Cancel"))
            return;
        QTest::mouseClick(cancel, Qt::LeftButton);
        press.pressed = true;
        press.dialogStillShown = dialog->isVisible() && shownDialog() == dialog;
        press.buttonStillEnabled = cancel->isEnabled();
    });
}

// A click that goes the way of real input, through the window system's
// queue, where a modal dialog stops what is meant for other windows.
void clickAsInput(TForm1& window, QWidget* widget)
{
    const QPoint at = widget->mapTo(&window, widget->rect().center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

Names numbered(const char* prefix, int from, int to, const char* suffix)
{
    Names names;
    for (int i = from; i <= to; ++i)
        names.push_back(prefix + std::to_string(i) + suffix);
    return names;
}

Names joined(Names a, const Names& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool anyProgressDialogLeft()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (qobject_cast<QProgressDialog*>(widget))
            return true;
    return false;
}

} // namespace

class ProgressTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { RunProgress::setTestHooks({}); }
    void cancelStopsAfterTheRenameInHand();
    void dialogKeepsInputFromTheWindow();
    void shortRunShowsNothingAndGivesNoTurn();
    void failedLongRunShowsTheErrorBox();
    void screenReaderHearsTheLabelOnceASecond();
};

void ProgressTest::cancelStopsAfterTheRenameInHand()
{
    ScratchDirectory dir;
    dir.addFiles(numbered("f", 1, 8, ".txt"));
    auto window = marv::test::openMainWindow();
    window->search->setText(QStringLiteral("f"));
    window->replace->setText(QStringLiteral("g"));

    // 400 ms a rename: the dialog comes at the third name (1.2 s), Cancel is
    // pressed while the fifth is in hand.
    RunWatch watch;
    CancelPress press;
    hookRuns(watch, 400ms, [&press](std::size_t index) {
        if (index == 4)
            pressCancelAtTheNextTurn(press);
    });
    SeenBox box;
    marv::test::expectBox(box, [&] { QTest::mouseClick(window->BitBtn1, Qt::LeftButton); });

    // One box, once the dialog is gone, says how far the batch got.
    QVERIFY(box.seen);
    QCOMPARE(box.text, QStringLiteral("Renamed 5 of 8 files. The last one renamed was 'f5.txt', now 'g5.txt'; "
                                      "the files after it keep their names."));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.title, marv::applicationTitle());
    QCOMPARE(box.buttons, QStringList{"OK"});
    QVERIFY(box.centredOnScreen);
    QCOMPARE(watch.indexes, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    QCOMPARE(watch.dialogShown, (std::vector<bool>{false, false, false, true, true}));
    QCOMPARE(watch.labelBefore3, QStringLiteral("3 of 8\nf3.txt"));
    QCOMPARE(watch.barBefore3, 2);
    QCOMPARE(watch.titleBefore3, marv::applicationTitle());
    QCOMPARE(watch.modality, Qt::ApplicationModal);
    // The dialog stays, its button spent, until the rename in hand is done.
    QVERIFY(press.pressed);
    QVERIFY(press.dialogStillShown);
    QVERIFY(!press.buttonStillEnabled);

    // The fifth rename, in hand when Cancel came, is done; the rest are not.
    const Names after = joined(numbered("f", 6, 8, ".txt"), numbered("g", 1, 5, ".txt"));
    QCOMPARE(dir.filesOnDisk(), after);
    QCOMPARE(marv::test::entriesOf(*window), after);
    QCOMPARE(marv::test::shownRows(*window).size(), qsizetype(after.size()));
    QVERIFY(!anyProgressDialogLeft());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(window->BitBtn1->isEnabled());
}

void ProgressTest::dialogKeepsInputFromTheWindow()
{
    ScratchDirectory dir;
    dir.addFiles(numbered("f", 1, 6, ".txt"));
    auto window = marv::test::openMainWindow();
    window->search->setText(QStringLiteral("f"));
    window->replace->setText(QStringLiteral("g"));

    // While the dialog shows, a click on the button and Esc on the dialog:
    // only the second has an effect, the stop, and the dialog stays up
    // until the rename in hand is done.
    RunWatch watch;
    TForm1* form = window.get();
    bool shownAfterEsc = false;
    hookRuns(watch, 400ms, [form, &shownAfterEsc](std::size_t index) {
        if (index != 3)
            return;
        clickAsInput(*form, form->BitBtn1);
        if (QProgressDialog* dialog = shownDialog()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            shownAfterEsc = dialog->isVisible() && shownDialog() == dialog;
        }
    });
    SeenBox box;
    marv::test::expectBox(box, [&] { QTest::mouseClick(window->BitBtn1, Qt::LeftButton); });

    // One run, no second one inside it, and the box of a stopped batch.
    QCOMPARE(box.text, QStringLiteral("Renamed 4 of 6 files. The last one renamed was 'f4.txt', now 'g4.txt'; "
                                      "the files after it keep their names."));
    QCOMPARE(watch.indexes, (std::vector<std::size_t>{0, 1, 2, 3}));
    QVERIFY(shownAfterEsc);
    const Names after = joined(numbered("f", 5, 6, ".txt"), numbered("g", 1, 4, ".txt"));
    QCOMPARE(dir.filesOnDisk(), after);
    QCOMPARE(marv::test::entriesOf(*window), after);

    // The same click once the run is over starts a run, over the list as read again.
    watch = {};
    hookRuns(watch, 1ms);
    clickAsInput(*window, window->BitBtn1);
    QCOMPARE(watch.indexes.size(), after.size());
    QCOMPARE(dir.filesOnDisk(), numbered("g", 1, 6, ".txt"));
}

void ProgressTest::shortRunShowsNothingAndGivesNoTurn()
{
    ScratchDirectory dir;
    dir.addFiles(numbered("f", 1, 9, ".txt"));
    auto window = marv::test::openMainWindow();
    window->search->setText(QStringLiteral("f"));
    window->replace->setText(QStringLiteral("g"));

    // 100 ms a rename, 0.9 s in all. A timer due at once never fires during
    // the run: the event loop gets no turn, as before there was a dialog.
    RunWatch watch;
    bool timerFired = false;
    std::vector<bool> firedBefore;
    hookRuns(watch, 100ms, [&](std::size_t index) {
        firedBefore.push_back(timerFired);
        if (index == 0)
            QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    });
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);

    QCOMPARE(watch.indexes.size(), std::size_t(9));
    QCOMPARE(watch.dialogShown, std::vector<bool>(9, false));
    QCOMPARE(firedBefore, std::vector<bool>(9, false));
    QVERIFY(!anyProgressDialogLeft());
    QCOMPARE(dir.filesOnDisk(), numbered("g", 1, 9, ".txt"));
    QTRY_VERIFY(timerFired);
}

void ProgressTest::failedLongRunShowsTheErrorBox()
{
    ScratchDirectory dir;
    dir.addFiles(joined(numbered("a", 1, 6, ""), {"x5"}));
    auto window = marv::test::openMainWindow();
    window->filter->setText(QStringLiteral("a*"));
    window->search->setText(QStringLiteral("a"));
    window->replace->setText(QStringLiteral("x"));

    RunWatch watch;
    hookRuns(watch, 400ms);
    SeenBox box;
    marv::test::expectBox(box, [&] { QTest::mouseClick(window->BitBtn1, Qt::LeftButton); });

    QCOMPARE(watch.dialogShown, (std::vector<bool>{false, false, false, true, true}));
    QVERIFY(box.seen);
    QCOMPARE(box.text, QStringLiteral("I/O error 183."));
    QCOMPARE(box.title, marv::applicationTitle());
    QCOMPARE(box.icon, QMessageBox::Critical);
    // Which file, why, and how far the batch got, under "Show Details...".
    const QStringList details = box.detailedText.split(u'\n');
    QCOMPARE(details.mid(0, 2), (QStringList{"File: a5", "New name: x5"}));
    QVERIFY2(details.contains(QStringLiteral("Reason: A file named 'x5' is already in this folder.")),
             qPrintable(box.detailedText));
    QVERIFY2(details.contains(QStringLiteral("Renamed 4 of 6 files before it; it and the files after it keep their names.")),
             qPrintable(box.detailedText));
    QVERIFY(!anyProgressDialogLeft());
    QCOMPARE(dir.filesOnDisk(), (Names{"a5", "a6", "x1", "x2", "x3", "x4", "x5"}));
    QCOMPARE(marv::test::entriesOf(*window), (Names{"a5", "a6"}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void ProgressTest::screenReaderHearsTheLabelOnceASecond()
{
    ScratchDirectory dir;
    dir.addFiles(numbered("f", 1, 80, ".txt"));
    auto window = marv::test::openMainWindow();
    window->search->setText(QStringLiteral("f"));
    window->replace->setText(QStringLiteral("g"));

    // 50 ms a rename, 4 s in all: the dialog comes after a second and gets
    // a turn at every rename, but its label, which a screen reader reads out
    // at every change, changes once a second.
    QString dialogName;
    QString barName;
    QAccessible::Role barRole = QAccessible::NoRole;
    std::vector<int> barValues;
    QStringList labels;
    std::vector<RunProgress::Clock::time_point> labelTimes;
    RunWatch watch;
    hookRuns(watch, 50ms, [&](std::size_t) {
        QProgressDialog* dialog = shownDialog();
        if (dialog == nullptr)
            return;
        dialogName = QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name);
        auto* bar = dialog->findChild<QProgressBar*>();
        QAccessibleInterface* barInterface = QAccessible::queryAccessibleInterface(bar);
        barName = barInterface->text(QAccessible::Name);
        barRole = barInterface->role();
        barValues.push_back(bar->value());
        if (labels.isEmpty() || labels.last() != dialog->labelText()) {
            labels << dialog->labelText();
            labelTimes.push_back(g_now);
        }
    });
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);

    const Names after = dir.filesOnDisk();
    QCOMPARE(after.size(), std::size_t(80));
    QVERIFY(std::all_of(after.begin(), after.end(), [](const std::string& name) { return name[0] == 'g'; }));
    QCOMPARE(dialogName, QStringLiteral("Renaming files"));
    QCOMPARE(barName, QStringLiteral("Files renamed"));
    QCOMPARE(barRole, QAccessible::ProgressBar);
    // The bar moves at every turn, the label at most once a second.
    QVERIFY2(barValues.size() >= 50, qPrintable(QString::number(barValues.size())));
    QVERIFY(std::adjacent_find(barValues.begin(), barValues.end(), std::greater_equal<int>()) == barValues.end());
    QVERIFY2(labels.size() >= 3 && labels.size() <= 4, qPrintable(labels.join(u'|')));
    for (std::size_t i = 1; i < labelTimes.size(); ++i)
        QVERIFY(labelTimes[i] - labelTimes[i - 1] >= RunProgress::kLabelEvery);
    QVERIFY2(labels.first().startsWith(QStringLiteral("20 of 80\n")), qPrintable(labels.first()));
}

QTEST_MAIN(ProgressTest)
#include "tst_ui_progress.moc"
