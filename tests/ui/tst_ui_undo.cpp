// One undo for the window and the command line: Edit > Undo Rename undoes
// the last batch of the folder shown, whoever did it and after the window
// was closed and opened again, is enabled exactly when that folder has one,
// shows the progress dialog with Cancel on a long undo, and a batch whose
// journal cannot be written still runs and says it cannot be undone.
#include "UiTestSupport.h"

#include "ui/DirectoryListBox.h"
#include "ui/LastBatch.h"
#include "ui/RunProgress.h"
#include "ui/main.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <spawn.h>
#include <sys/wait.h>

using marv::RunProgress;
using marv::test::ScratchDirectory;
using Names = std::vector<std::string>;
using namespace std::chrono_literals;

extern char** environ;

namespace {

RunProgress::Clock::time_point g_now;
RunProgress::Clock::time_point testNow() { return g_now; }

void undoThroughTheMenu(TForm1& window)
{
    window.Edit1->aboutToShow(); // as the menu opening does
    window.UndoRename1->trigger();
}

void setInputs(TForm1& window, const QString& searchText, const QString& replacement)
{
    window.filter->setText(QStringLiteral("*"));
    window.search->setText(searchText);
    window.replace->setText(replacement);
}

// marvolettiskand-cli with `arguments`, in this process's environment; its exit status.
int runCli(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), MARV_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, MARV_CLI_PATH, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The state folder for one test, as XDG_STATE_HOME.
class StateHome {
public:
    StateHome() : m_before(qgetenv("XDG_STATE_HOME")) { qputenv("XDG_STATE_HOME", QByteArray::fromStdString(m_folder.path())); }
    ~StateHome() { qputenv("XDG_STATE_HOME", m_before); }
    const marv::testsupport::ScratchDirectory& folder() const { return m_folder; }

private:
    QByteArray m_before;
    marv::testsupport::ScratchDirectory m_folder;
};

Names numbered(const char* prefix, int from, int to)
{
    Names names;
    for (int i = from; i <= to; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

} // namespace

class UndoTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { RunProgress::setTestHooks({}); }
    void oneJournalForWindowAndCommandLine_data();
    void oneJournalForWindowAndCommandLine();
    void enabledExactlyWhereTheFolderShownHasABatch();
    void firstLookComesAfterTheFirstPaintAndTheMenuLooksAsItOpens();
    void cancelStopsTheUndoAndALaterOneFinishes();
    void batchWithoutAJournalRunsAndSaysSo();
};

enum class BatchBy { Window, CommandLine };
enum class UndoBy { WindowAfterRestart, CommandLine };
Q_DECLARE_METATYPE(BatchBy)
Q_DECLARE_METATYPE(UndoBy)

void UndoTest::oneJournalForWindowAndCommandLine_data()
{
    QTest::addColumn<BatchBy>("batchBy");
    QTest::addColumn<UndoBy>("undoBy");
    QTest::newRow("window batch, window undo after a restart") << BatchBy::Window << UndoBy::WindowAfterRestart;
    QTest::newRow("window batch, --undo") << BatchBy::Window << UndoBy::CommandLine;
    QTest::newRow("command-line batch, window undo") << BatchBy::CommandLine << UndoBy::WindowAfterRestart;
}

void UndoTest::oneJournalForWindowAndCommandLine()
{
    QFETCH(BatchBy, batchBy);
    QFETCH(UndoBy, undoBy);
    StateHome home;
    ScratchDirectory dir;
    dir.addFiles({"a1", "a2", "a3"});
    marv::test::BoxCounter counter;
    if (batchBy == BatchBy::Window) {
        auto window = marv::test::openMainWindow();
        QVERIFY(!window->UndoRename1->isEnabled());
        setInputs(*window, QStringLiteral("a"), QStringLiteral("b"));
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
        QVERIFY(window->UndoRename1->isEnabled());
    } else {
        QCOMPARE(runCli({"-C", dir.path(), "a", "b"}), 0);
    }
    QCOMPARE(dir.filesOnDisk(), (Names{"b1", "b2", "b3"}));
    QCOMPARE(counter.take(), QStringList{});

    if (undoBy == UndoBy::CommandLine) {
        QCOMPARE(runCli({"--undo", "-C", dir.path()}), 0);
    } else {
        auto window = marv::test::openMainWindow();
        QVERIFY(window->UndoRename1->isEnabled());
        undoThroughTheMenu(*window);
        QCOMPARE(counter.take(), QStringList{"Put back the names of 3 of 3 renamed files."});
        QVERIFY(!window->UndoRename1->isEnabled());
    }
    QCOMPARE(dir.filesOnDisk(), (Names{"a1", "a2", "a3"}));
    // Undone in full: nothing is left to undo, for either.
    auto window = marv::test::openMainWindow();
    QVERIFY(!window->UndoRename1->isEnabled());
    QCOMPARE(runCli({"--undo", "-C", dir.path()}), 2);
}

void UndoTest::enabledExactlyWhereTheFolderShownHasABatch()
{
    StateHome home;
    ScratchDirectory dir;
    dir.addFiles({"a1", "a2"});
    dir.addDirectory("sub");
    auto window = marv::test::openMainWindow();
    setInputs(*window, QStringLiteral("a"), QStringLiteral("b"));
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QVERIFY(window->UndoRename1->isEnabled());

    // In another folder there is nothing to undo; back in the first, its batch is.
    window->dirbox->moveTo(dir / "sub");
    QVERIFY(!window->UndoRename1->isEnabled());
    window->dirbox->moveTo(dir.path());
    QVERIFY(window->UndoRename1->isEnabled());

    // A batch of the command line's in "sub" meanwhile: the menu finds it as it opens.
    dir.addFiles({"sub/a3"});
    window->dirbox->moveTo(dir / "sub");
    QVERIFY(!window->UndoRename1->isEnabled());
    QCOMPARE(runCli({"-C", dir / "sub", "a", "b"}), 0);
    window->Edit1->aboutToShow();
    QVERIFY(window->UndoRename1->isEnabled());
}

// The look for a batch to undo reads the mount table and the journal, which
// the first paint does not need: it comes after it. The menu opened before
// that look looks for itself.
void UndoTest::firstLookComesAfterTheFirstPaintAndTheMenuLooksAsItOpens()
{
    StateHome home;
    ScratchDirectory dir;
    dir.addFiles({"a1"});
    QCOMPARE(runCli({"-C", dir.path(), "a", "b"}), 0);
    for (const bool menuFirst : {false, true}) {
        TForm1 window;
        marv::LastBatch* lastBatch = marv::LastBatch::of(window);
        QVERIFY(!lastBatch->looked());
        QVERIFY(!window.UndoRename1->isEnabled());
        if (menuFirst) {
            window.Edit1->aboutToShow();
            QVERIFY(lastBatch->looked());
            QVERIFY(window.UndoRename1->isEnabled());
            continue;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(lastBatch->looked());
        QVERIFY(window.UndoRename1->isEnabled());
    }
}

void UndoTest::cancelStopsTheUndoAndALaterOneFinishes()
{
    StateHome home;
    ScratchDirectory dir;
    dir.addFiles(numbered("f", 1, 8));
    auto window = marv::test::openMainWindow();
    setInputs(*window, QStringLiteral("f"), QStringLiteral("g"));
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QCOMPARE(dir.filesOnDisk(), numbered("g", 1, 8));

    // 400 ms a rename on the test's clock: the dialog shows from the third
    // undo on; Cancel comes while the fifth is in hand.
    bool dialogShown = false;
    bool pressed = false;
    RunProgress::setTestHooks({&testNow, [&](std::size_t index) {
                                   g_now += 400ms;
                                   if (index != 4)
                                       return;
                                   QTimer::singleShot(0, [&] {
                                       auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                                       auto* cancel = dialog ? dialog->findChild<QPushButton*>() : nullptr;
                                       dialogShown = dialog != nullptr;
                                       if (cancel) {
                                           QTest::mouseClick(cancel, Qt::LeftButton);
                                           pressed = true;
                                       }
                                   });
                               }});
    marv::test::BoxCounter counter;
    undoThroughTheMenu(*window);
    QVERIFY(dialogShown);
    QVERIFY(pressed);
    // The undo goes last first: g8..g4 are back, the rest keep their new names.
    Names afterCancel = numbered("f", 4, 8);
    const Names kept = numbered("g", 1, 3);
    afterCancel.insert(afterCancel.end(), kept.begin(), kept.end());
    QCOMPARE(dir.filesOnDisk(), afterCancel);
    QCOMPARE(counter.take(), QStringList{"Put back the names of 5 of 8 renamed files."});
    QVERIFY(window->UndoRename1->isEnabled());

    RunProgress::setTestHooks({});
    undoThroughTheMenu(*window);
    QCOMPARE(dir.filesOnDisk(), numbered("f", 1, 8));
    QCOMPARE(counter.take(), QStringList{"Put back the names of 3 of 3 renamed files."});
    QVERIFY(!window->UndoRename1->isEnabled());
}

void UndoTest::batchWithoutAJournalRunsAndSaysSo()
{
    // A file where the state folder would be made: no journal can be written.
    StateHome home;
    home.folder().file("marvolettiskand");
    ScratchDirectory dir;
    dir.addFiles({"a1", "a2"});
    auto window = marv::test::openMainWindow();
    setInputs(*window, QStringLiteral("a"), QStringLiteral("b"));
    marv::test::BoxCounter counter;
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QCOMPARE(dir.filesOnDisk(), (Names{"b1", "b2"}));
    const QStringList boxes = counter.take();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith(QStringLiteral("This batch cannot be undone: its journal could not be written")),
             qPrintable(boxes[0]));
    QVERIFY(!window->UndoRename1->isEnabled());
}

QTEST_MAIN(UndoTest)
#include "tst_ui_undo.moc"
