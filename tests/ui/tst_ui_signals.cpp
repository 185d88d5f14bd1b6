// A stop signal that comes while the window runs a batch: the rename in hand
// is done, the rest are not, no error box is shown, and the event loop then
// ends with 128 plus the signal's number. In a process of its own: the note a
// signal leaves lasts for the life of the process.
#include "UiTestSupport.h"

#include "ui/FileListBox.h"
#include "ui/RunProgress.h"
#include "ui/StopSignalWatch.h"
#include "ui/main.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>

using marv::RunProgress;
using marv::test::ScratchDirectory;
using marv::test::SeenBox;
using Names = std::vector<std::string>;

class SignalsTest : public QObject {
    Q_OBJECT
private slots:
    void termStopsTheBatchAfterTheRenameInHandAndEndsTheWindow();
};

void SignalsTest::termStopsTheBatchAfterTheRenameInHandAndEndsTheWindow()
{
    marv::quitOnStopSignal(*qApp);
    ScratchDirectory dir;
    dir.addFiles({"f1", "f2", "f3", "f4", "f5"});
    auto window = marv::test::openMainWindow();
    window->search->setText(QStringLiteral("f"));
    window->replace->setText(QStringLiteral("g"));
    // The signal comes just before the third rename starts its steps.
    RunProgress::setTestHooks({nullptr, [](std::size_t index) {
                                   if (index == 2)
                                       std::raise(SIGTERM);
                               }});
    SeenBox box;
    marv::test::expectBox(box, [&] { QTest::mouseClick(window->BitBtn1, Qt::LeftButton); });
    RunProgress::setTestHooks({});

    QVERIFY(!box.seen);
    const Names after{"f4", "f5", "g1", "g2", "g3"};
    QCOMPARE(dir.filesOnDisk(), after);
    QCOMPARE(marv::test::entriesOf(*window), after);
    // The event loop sees the signal at once and ends with 128 + SIGTERM.
    QTimer::singleShot(10'000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 128 + SIGTERM);
}

QTEST_MAIN(SignalsTest)
#include "tst_ui_signals.moc"
