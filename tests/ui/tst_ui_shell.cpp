// The application shell's rules that need no real display: the title taken
// from the executable's name, the start-up failure text, the guard around
// handlers, the folder named on the command line, and that every way of
// closing the window ends the loop with 0.
#include "UiTestSupport.h"

#include "core/Exception.h"
#include "ui/ApplicationTitle.h"
#include "ui/ExceptionDisplay.h"
#include "ui/DirectoryListBox.h"
#include "ui/FileListBox.h"
#include "ui/StartFolder.h"
#include "ui/main.h"

#include <QAction>
#include <QFontMetrics>
#include <QStyle>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <stdexcept>

using marv::test::ScratchDirectory;
using marv::test::SeenBox;

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void titleFromTheExecutableName_data();
    void titleFromTheExecutableName();
    void titleOfThisProcess();
    void startupFailureText_data();
    void startupFailureText();
    void guardShowsWhatAHandlerRaises_data();
    void guardShowsWhatAHandlerRaises();
    void errorBoxIsADialogWideEnoughForItsCaption_data();
    void errorBoxIsADialogWideEnoughForItsCaption();
    void startFolderFromTheCommandLine_data();
    void startFolderFromTheCommandLine();
    void closingTheWindowEndsTheLoopWithZero_data();
    void closingTheWindowEndsTheLoopWithZero();
};

void ShellTest::titleFromTheExecutableName_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("as installed") << QByteArray("/usr/bin/marvolettiskand") << "marvolettiskand";
    QTest::newRow("capitals") << QByteArray("/opt/MARVOLETTISKAND") << "Marvolettiskand";
    QTest::newRow("capitals with extension") << QByteArray("/opt/MARVOLETTISKAND.BIN") << "Marvolettiskand";
    QTest::newRow("several dots") << QByteArray("/x/Marv.Tool.v2.tar.gz") << "Marv";
    QTest::newRow("mixed case") << QByteArray("/x/mArVoLeTtI") << "marvoletti";
    QTest::newRow("dots in the directory") << QByteArray("/home/a.b/c.d/Renamer") << "Renamer";
    QTest::newRow("no directory") << QByteArray("RENAMER.BIN") << "Renamer";
    QTest::newRow("starts with a dot") << QByteArray("/x/.hidden") << "";
    QTest::newRow("beyond ASCII") << QByteArray("/x/\xc3\x89\x43OLE.BIN") << QString::fromUtf8("\xc3\x89\x63ole");
    QTest::newRow("first character outside the BMP") << QByteArray("/x/\xf0\x9d\x90\x80\x42\x43") << QString::fromUtf8("\xf0\x9d\x90\x80\x62\x63");
    QTest::newRow("first character kept") << QByteArray("/x/\xc3\xa9T\xc3\x89") << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
}

void ShellTest::titleFromTheExecutableName()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, title);
    QCOMPARE(marv::titleFromExecutablePath(path.toStdString()), title);
}

void ShellTest::titleOfThisProcess()
{
    // The path comes from the running executable itself.
    const std::string path = marv::runningExecutablePath();
    QVERIFY(path.size() > 1 && path[0] == '/');
    QCOMPARE(marv::titleFromExecutablePath(path), QStringLiteral("tst_ui_shell"));
}

void ShellTest::startupFailureText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("adds the period") << "File not found"
                                     << "Exception EInOutError in module marvolettiskand at 0x1234.\nFile not found.";
    QTest::newRow("keeps a period") << "Stopped."
                                    << "Exception EInOutError in module marvolettiskand at 0x1234.\nStopped.";
    QTest::newRow("other endings get one") << "Gone!"
                                           << "Exception EInOutError in module marvolettiskand at 0x1234.\nGone!.";
    QTest::newRow("empty message") << ""
                                   << "Exception EInOutError in module marvolettiskand at 0x1234.\n.";
}

void ShellTest::startupFailureText()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const std::string text = marv::startupFailureText("EInOutError", "marvolettiskand",
                                                      reinterpret_cast<const void*>(0x1234), message.toStdString());
    QCOMPARE(QString::fromStdString(text), expected);
}

void ShellTest::guardShowsWhatAHandlerRaises_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("I/O error") << 0 << "I/O error 32.";
    QTest::newRow("message with its period") << 1 << "Already done.";
    QTest::newRow("foreign exception") << 2 << "bad thing.";
    QTest::newRow("not an exception class") << 3 << "Unknown exception.";
}

void ShellTest::guardShowsWhatAHandlerRaises()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    marv::setApplicationTitle(QStringLiteral("Tst"));
    bool after = false;
    auto handler = marv::guarded([&] {
        switch (kind) {
        case 0:
            throw marv::EInOutError(32);
        case 1:
            throw marv::Exception("Already done.");
        case 2:
            throw std::runtime_error("bad thing");
        default:
            throw 42;
        }
    });
    SeenBox box;
    marv::test::expectBox(box, [&] {
        handler();
        after = true;
    });
    QVERIFY(after); // the guard returned normally
    QVERIFY(box.seen);
    QCOMPARE(box.text, shown);
    QCOMPARE(box.title, QStringLiteral("Tst"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList{"OK"});
}

void ShellTest::errorBoxIsADialogWideEnoughForItsCaption_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("as installed") << "marvolettiskand";
    QTest::newRow("a long title") << "Marvolettiskand-nightly-build-for-testing";
    QTest::newRow("short") << "M";
}

void ShellTest::errorBoxIsADialogWideEnoughForItsCaption()
{
    QFETCH(QString, title);
    marv::setApplicationTitle(title);
    auto handler = marv::guarded([] { throw marv::EInOutError(2); });
    SeenBox box;
    marv::test::expectBox(box, [&] { handler(); });
    QVERIFY(box.seen);
    QCOMPARE(box.title, title);
    // A dialog's title bar: caption, window menu, close; never minimise or maximise.
    QVERIFY(box.flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(box.flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!box.flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!box.flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The caption in a bold title font, and beside it at least a window icon
    // and a close button about as wide as a title bar is high.
    QFont titleFont = box.font;
    titleFont.setBold(true);
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QVERIFY2(box.width >= QFontMetrics(titleFont).horizontalAdvance(title) + 2 * titleBar,
             qPrintable(QStringLiteral("box %1 px wide").arg(box.width)));
}

// Operands as left after Qt's own options; `folder` is where the window must
// open, relative to the scratch tree, or empty when start-up must fail with
// `failure` (the class and message the start-up box shows).
void ShellTest::startFolderFromTheCommandLine_data()
{
    QTest::addColumn<QStringList>("operands");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("failure");
    const QString here = QStringLiteral(".");
    QTest::newRow("no operand: where it was started") << QStringList{} << here << QString();
    QTest::newRow("a folder") << QStringList{"Trip"} << "Trip" << QString();
    QTest::newRow("a folder with a slash") << QStringList{"Trip/"} << "Trip" << QString();
    QTest::newRow("a folder below") << QStringList{"Trip/Day 1"} << "Trip/Day 1" << QString();
    QTest::newRow("a file: its folder") << QStringList{"Trip/IMG_1.JPG"} << "Trip" << QString();
    QTest::newRow("a file after doubled slashes") << QStringList{"Trip//IMG_1.JPG"} << "Trip" << QString();
    QTest::newRow("a file here") << QStringList{"top.txt"} << here << QString();
    QTest::newRow("a link to a folder") << QStringList{"to-trip"} << "to-trip" << QString();
    QTest::newRow("a link to a file: the link's folder") << QStringList{"Trip/Day 1/link-to-top"} << "Trip/Day 1"
                                                         << QString();
    QTest::newRow("-- before a folder named with a dash") << QStringList{"--", "-dash"} << "-dash" << QString();
    QTest::newRow("the root") << QStringList{"/"} << "/" << QString();
    QTest::newRow("missing") << QStringList{"Trop"} << QString() << "EInOutError: File not found";
    QTest::newRow("a link to nothing") << QStringList{"gone"} << QString() << "EInOutError: File not found";
    QTest::newRow("a file taken as a folder") << QStringList{"top.txt/"} << QString()
                                              << "EInOutError: Invalid filename";
    QTest::newRow("two folders") << QStringList{"Trip", "-dash"} << QString() << "Exception: extra operand '-dash'";
}

void ShellTest::startFolderFromTheCommandLine()
{
    QFETCH(QStringList, operands);
    QFETCH(QString, folder);
    QFETCH(QString, failure);
    ScratchDirectory dir;
    dir.addFiles({"top.txt", "Trip/IMG_1.JPG", "Trip/IMG_2.JPG", "Trip/Day 1/IMG_3.JPG", "-dash/x.txt"});
    dir.symlink("Trip", "to-trip");
    dir.symlink("nowhere", "gone");
    dir.symlink("../../top.txt", "Trip/Day 1/link-to-top");
    std::vector<std::string> args{"marvolettiskand"};
    for (const QString& operand : operands)
        args.push_back(operand.toStdString());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());

    try {
        marv::enterStartFolder(marv::startOperands(int(argv.size()), argv.data()));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        QCOMPARE(QString::fromStdString(marv::exceptionClassName(error) + ": " + marv::exceptionMessage(error)),
                 failure);
        QCOMPARE(marv::testsupport::processDirectory(), dir.path()); // nowhere else
        return;
    }
    QVERIFY2(failure.isEmpty(), "start-up went on where it should fail");
    char* expected = ::realpath(folder.startsWith('/') ? qPrintable(folder) : (dir / folder.toStdString()).c_str(),
                                nullptr);
    QVERIFY(expected != nullptr);
    const std::string expectedPath = expected;
    std::free(expected);
    auto window = marv::test::openMainWindow();
    QCOMPARE(window->dirbox->directory(), expectedPath);
    QCOMPARE(window->filebox->directory(), expectedPath);
    if (folder == "Trip")
        QCOMPARE(marv::test::entriesOf(*window), (std::vector<std::string>{"IMG_1.JPG", "IMG_2.JPG"}));
}

void ShellTest::closingTheWindowEndsTheLoopWithZero_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("File > Exit") << 0;
    QTest::newRow("close request of the window system") << 1;
    QTest::newRow("close event to the widget") << 2;
}

void ShellTest::closingTheWindowEndsTheLoopWithZero()
{
    QFETCH(int, way);
    ScratchDirectory dir;
    auto window = marv::test::openMainWindow();
    bool accepted = false;
    QTimer::singleShot(0, [&] {
        switch (way) {
        case 0:
            window->Exit1->trigger();
            break;
        case 1: // what the close box and Alt+F4 deliver
            window->windowHandle()->close();
            break;
        default: // QCloseEvent, nothing asked: the window accepts it
            accepted = window->close();
        }
    });
    // Stands in for start-up's event loop; a watchdog keeps a refusal from hanging it.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    const int exitCode = QApplication::exec();
    QCOMPARE(exitCode, 0);
    QVERIFY(!window->isVisible());
    if (way == 2)
        QVERIFY(accepted);
}

QTEST_MAIN(ShellTest)
#include "tst_ui_shell.moc"
