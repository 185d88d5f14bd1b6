// Drag and drop onto the window under the offscreen platform: the drag and
// the drop enter through the window system's own entry points, as a file
// manager's drop arrives, and reach the window over whatever control lies
// under the pointer. A dropped folder or file opens its folder as a move of
// the directory list does; only local paths are taken, byte for byte.
#include "UiTestSupport.h"

#include "ui/DirectoryListBox.h"
#include "ui/FileListBox.h"
#include "ui/FolderDrop.h"
#include "ui/main.h"

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <optional>
#include <unistd.h>

using marv::test::ScratchDirectory;
using marv::test::SeenBox;
using Names = std::vector<std::string>;

// Checks the reading of a URI list on its own, then the window's answer to the same kind of data.
// The parser rows go straight to marv::firstLocalPath; the window tests go through dropUriList,
// which sends a drag and then a drop at a control's centre and hands back both answers. Each
// window test creates its scratch directory before the window, because the window opens over the
// current directory. Afterwards the folder and the entries shown are compared with the tree on
// disk. The metatype lets an optional path stand in a test column.
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// Takes the length from the string, so the bytes are kept as they are, without decoding and
// without stopping at a zero byte.
QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Where on the window a control lies, in the window's own coordinates.
QPoint centreOf(const TForm1& window, const QWidget* control)
{
    return control->mapTo(&window, control->rect().center());
}

// The defaults amount to a refusal, so a result that was never filled in cannot pass for an
// accepted drop.
struct DropResult {
    bool dragAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Sends the drag before the drop because Qt hands a drop only to a widget that has accepted the
// drag. Both calls return the window's answer directly, so the data can live on the stack. The
// point is in window coordinates, as centreOf gives it.
DropResult dropUriList(TForm1& window, const QByteArray& uriList, QPoint at,
                       Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
{
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    // The handle exists only once the native window has been created, so the window must have been
    // shown first, as openMainWindow does.
    QWindow* native = window.windowHandle();
    DropResult result;
    result.dragAccepted =
        QWindowSystemInterface::handleDrag(native, &data, at, offered, Qt::LeftButton, Qt::NoModifier).isAccepted();
    const QPlatformDropQtResponse drop =
        QWindowSystemInterface::handleDrop(native, &data, at, offered, Qt::LeftButton, Qt::NoModifier);
    result.dropAccepted = drop.isAccepted();
    result.action = drop.acceptedAction();
    return result;
}

} // namespace

class DropTest : public QObject {
    Q_OBJECT
private slots:
    void firstLocalPathOfAUriList_data();
    void firstLocalPathOfAUriList();
    void dropOpensTheFolder_data();
    void dropOpensTheFolder();
    void dropOfAPathThatIsGoneShowsTheBoxAndMovesNothing();
    void dropActionNeverAsksForAMove_data();
    void dropActionNeverAsksForAMove();
};

// An empty Path() means that the list holds no local path at all, which differs from a path that
// is an empty string.
void DropTest::firstLocalPathOfAUriList_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<std::optional<std::string>>("path");
    using Path = std::optional<std::string>;
    // The zeroed buffer and the length of one less than its size keep a final zero byte, even when
    // the host name is cut short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    QTest::newRow("a folder") << QByteArray("file:///home/u/Trip\r\n") << Path("/home/u/Trip");
    QTest::newRow("no line end") << QByteArray("file:///home/u/Trip") << Path("/home/u/Trip");
    QTest::newRow("localhost") << QByteArray("file://localhost/srv/a") << Path("/srv/a");
    QTest::newRow("this machine by name") << QByteArray("file://") + host + "/srv/a" << Path("/srv/a");
    QTest::newRow("scheme in capitals") << QByteArray("FILE:///srv/a") << Path("/srv/a");
    QTest::newRow("no authority") << QByteArray("file:/srv/a") << Path("/srv/a");
    // Decoding runs once: %20 becomes a blank and %25 a percent sign, which is not read again as
    // the start of another escape.
    QTest::newRow("blank and percent") << QByteArray("file:///srv/Day%201/100%25") << Path("/srv/Day 1/100%");
    // %E9 becomes the single byte 0xE9, which is not valid UTF-8 at the end of a name; a detour
    // through QString would lose it.
    QTest::newRow("bytes that are not UTF-8") << QByteArray("file:///srv/caf%E9") << Path("/srv/caf\xe9");
    QTest::newRow("UTF-8 kept as bytes") << QByteArray("file:///srv/%C3%A9t%C3%A9") << Path("/srv/\xc3\xa9t\xc3\xa9");
    // Neither percent sign is followed by two hex digits: "%-o" has none and "%2" ends after one,
    // so both stay as written.
    QTest::newRow("a stray percent stays") << QByteArray("file:///srv/50%-off%2") << Path("/srv/50%-off%2");
    QTest::newRow("an encoded slash decodes")
        << QByteArray("file:///srv/a%2Fb") << Path("/srv/a/b");
    QTest::newRow("comment lines and CRLF first") << QByteArray("# from a file manager\r\nfile:///srv/a\r\n")
                                                  << Path("/srv/a");
    // Entries that are not local are passed over rather than ending the search, and the search
    // stops at the first match, so /srv/two is not reported.
    QTest::newRow("the first local one of several")
        << QByteArray("sftp://host/srv/x\r\nfile:///srv/one\r\nfile:///srv/two\r\n") << Path("/srv/one");
    QTest::newRow("fragment and query are no part of the path") << QByteArray("file:///srv/a?x=1#y")
                                                                << Path("/srv/a");
    QTest::newRow("another machine") << QByteArray("file://elsewhere.example/srv/a") << Path();
    QTest::newRow("a remote share") << QByteArray("smb://server/share/a") << Path();
    QTest::newRow("a web page") << QByteArray("https://example.org/a") << Path();
    // Without a slash after the scheme there is no absolute path, and nothing is resolved against
    // the current directory.
    QTest::newRow("a relative file URI") << QByteArray("file:srv/a") << Path();
    QTest::newRow("a host and no path") << QByteArray("file://localhost") << Path();
    QTest::newRow("empty") << QByteArray() << Path();
    QTest::newRow("only comments") << QByteArray("# nothing\r\n") << Path();
}

void DropTest::firstLocalPathOfAUriList()
{
    QFETCH(QByteArray, list);
    QFETCH(std::optional<std::string>, path);
    // The view is built from pointer and size, so the empty row passes a view of length zero.
    QCOMPARE(marv::firstLocalPath(std::string_view(list.constData(), std::size_t(list.size()))), path);
}

// `uri` is relative to the scratch tree (prefixed with "file://" and its
// path); `opened` is the folder the lists must show afterwards, relative to
// the tree, or "." where the drop must change nothing.
void DropTest::dropOpensTheFolder_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QString>("over");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("opened");
    QTest::addColumn<QStringList>("files");
    const QStringList tripFiles{"IMG_1.JPG", "IMG_2.JPG"};
    QTest::newRow("a folder on the file list") << QByteArray("Trip") << "filebox" << true << QByteArray("Trip")
                                               << tripFiles;
    QTest::newRow("a folder on the directory list") << QByteArray("Trip") << "dirbox" << true << QByteArray("Trip")
                                                    << tripFiles;
    QTest::newRow("a folder on a label") << QByteArray("Trip") << "Label3" << true << QByteArray("Trip") << tripFiles;
    QTest::newRow("a folder on the button") << QByteArray("Trip") << "BitBtn1" << true << QByteArray("Trip")
                                            << tripFiles;
    QTest::newRow("a file: its folder") << QByteArray("Trip/IMG_2.JPG") << "filebox" << true << QByteArray("Trip")
                                        << tripFiles;
    QTest::newRow("a folder below, its name percent-encoded")
        << QByteArray("Trip/Day%201") << "filebox" << true << QByteArray("Trip/Day 1") << QStringList{"IMG_3.JPG"};
    QTest::newRow("a folder whose name is not UTF-8") << QByteArray("caf%E9") << "filebox" << true
                                                      << QByteArray("caf\xe9") << QStringList{"menu.txt"};
    // An empty uri stands for the tree itself: the drop is accepted although the lists already
    // show that folder.
    QTest::newRow("the folder shown") << QByteArray("") << "filebox" << true << QByteArray(".")
                                      << QStringList{"top.txt"};
    QTest::newRow("another machine's file is refused") << QByteArray("//elsewhere.example/Trip") << "filebox"
                                                       << false << QByteArray(".") << QStringList{"top.txt"};
}

void DropTest::dropOpensTheFolder()
{
    QFETCH(QByteArray, uri);
    QFETCH(QString, over);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, opened);
    QFETCH(QStringList, files);
    ScratchDirectory dir;
    dir.addFiles({"top.txt", "Trip/IMG_1.JPG", "Trip/IMG_2.JPG", "Trip/Day 1/IMG_3.JPG", "caf\xe9/menu.txt"});
    auto window = marv::test::openMainWindow();
    QWidget* control = nullptr;
    // Every value other than the first three means the button.
    if (over == "filebox")
        control = window->filebox;
    else if (over == "dirbox")
        control = window->dirbox;
    else if (over == "Label3")
        control = window->Label3;
    else
        control = window->BitBtn1;

    // Remote rows name their host after "//"; the local ones are the tree's.
    const QByteArray list = uri.startsWith("//") ? "file:" + uri + "\r\n"
                                                 : "file://" + QByteArray(dir.path().c_str()) +
                                                       (uri.isEmpty() ? "" : "/" + uri) + "\r\n";
    const DropResult result = dropUriList(*window, list, centreOf(*window, control));
    QCOMPARE(result.dragAccepted, accepted);
    QCOMPARE(result.dropAccepted, accepted);
    // "." stands for the tree itself; other values are joined to it, so "Trip/Day 1" becomes the
    // tree's path followed by /Trip/Day 1.
    const std::string expected = opened == "." ? dir.path() : dir / opened.toStdString();
    // Both lists are checked because a move has to carry the directory list and the file list
    // along together.
    QCOMPARE(bytes(window->dirbox->directory()), bytes(expected));
    QCOMPARE(bytes(window->filebox->directory()), bytes(expected));
    Names expectedFiles;
    for (const QString& name : files)
        expectedFiles.push_back(name.toStdString());
    QCOMPARE(marv::test::entriesOf(*window), expectedFiles);
}

void DropTest::dropOfAPathThatIsGoneShowsTheBoxAndMovesNothing()
{
    ScratchDirectory dir;
    dir.addFiles({"top.txt"});
    auto window = marv::test::openMainWindow();
    SeenBox box;
    DropResult result;
    // The box is modal, so the drop runs as the action of expectBox, whose watcher is armed
    // beforehand and closes it. The result is captured by reference to be checked afterwards.
    marv::test::expectBox(box, [&] {
        result = dropUriList(*window, "file://" + QByteArray(dir.path().c_str()) + "/Gone\r\n",
                             centreOf(*window, window->filebox));
    });
    // Acceptance does not depend on the path existing: the drop is taken, and the box then reports
    // the failure.
    QVERIFY(result.dropAccepted);
    QVERIFY(box.seen);
    QCOMPARE(box.text, QStringLiteral("File not found."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(window->dirbox->directory(), dir.path());
    QCOMPARE(marv::test::entriesOf(*window), Names{"top.txt"});
}

// The order of preference is link, then copy, then move. A source that is told a move took place
// may delete its original, so a move is answered only where nothing else is offered.
void DropTest::dropActionNeverAsksForAMove_data()
{
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<Qt::DropAction>("taken");
    QTest::newRow("link offered") << (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) << Qt::LinkAction;
    QTest::newRow("copy or move") << (Qt::CopyAction | Qt::MoveAction) << Qt::CopyAction;
    // The explicit conversion is needed because a lone MoveAction has the type Qt::DropAction,
    // while the column holds Qt::DropActions.
    QTest::newRow("move only") << Qt::DropActions(Qt::MoveAction) << Qt::MoveAction;
}

void DropTest::dropActionNeverAsksForAMove()
{
    QFETCH(Qt::DropActions, offered);
    QFETCH(Qt::DropAction, taken);
    ScratchDirectory dir;
    dir.addFiles({"Trip/IMG_1.JPG"});
    auto window = marv::test::openMainWindow();
    const DropResult result = dropUriList(*window, "file://" + QByteArray(dir.path().c_str()) + "/Trip\r\n",
                                          centreOf(*window, window->filebox), offered);
    QVERIFY(result.dropAccepted);
    QCOMPARE(result.action, taken);
    // The folder opens in the same way whichever action was answered.
    QCOMPARE(window->dirbox->directory(), dir / "Trip");
}

QTEST_MAIN(DropTest)
#include "tst_ui_drop.moc"
