// The main window under the offscreen platform: its state at start, tab
// order, the button's enabling rule, Enter in the fields, the About box, the
// error box of a failed run, a run through the button, the filter's re-reads
// and moving through the directory list.
#include "UiTestSupport.h"

#include "ui/ApplicationTitle.h"
#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/FileListBox.h"
#include "ui/main.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>
#include <unistd.h>

using marv::test::rowOf;
using marv::test::ScratchDirectory;
using marv::test::SeenBox;
using Names = std::vector<std::string>;

// Gives std::vector<std::string> an entry in Qt's metatype system, which is how addColumn<Names>
// and QFETCH identify a column's type. The macro specialises a template in Qt's own namespace, so
// it has to stay at global scope, ahead of the unnamed namespace.
Q_DECLARE_METATYPE(Names)

namespace {

// Asks the system for the process's working directory instead of asking a widget, so a test can
// hold the lists' claims against it. If getcwd fails, for example because the path does not fit
// the buffer, the result is an empty string, which equals no directory path.
std::string currentDirectory()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Null when no widget of the application has the focus. Comparisons against it cast the expected
// control to QWidget*, because QCOMPARE wants both sides to have the same type.
QWidget* focused()
{
    return QApplication::focusWidget();
}

// Sends a real press and release, so the press takes the same route as a user's. The events are
// delivered before the call returns, so the tests can look at the disk and the list straight
// afterwards. A run that is expected to end in an error box is wrapped in expectBox.
void clickButton(TForm1& window)
{
    QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
}

// visualRect counts in viewport coordinates, so the point has to be used with a click on
// dirbox.viewport(), not on the list box itself. It also depends on the rows as they stand now,
// which is why callers work it out anew for each click. The row must exist; callers check rowOf
// for a negative result first.
QPoint rowCentre(marv::DirectoryListBox& dirbox, int row)
{
    return dirbox.visualRect(dirbox.model()->index(row, 0)).center();
}

} // namespace

// Each private slot is a test of its own; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Each test makes its ScratchDirectory before it
// opens the window, because the window starts in the process's working directory. Declared in that
// order, the window is also destroyed before the directory.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void startsInItsDesignedState();
    void placesControlsAsDrawn();
    void tabOrderRunsAcrossTheColumns_data();
    void tabOrderRunsAcrossTheColumns();
    void buttonFollowsTheSearchText_data();
    void buttonFollowsTheSearchText();
    void enterInAFieldStartsNothing();
    void aboutBoxShowsTheMessage();
    void failedRunShowsTheErrorBox_data();
    void failedRunShowsTheErrorBox();
    void buttonRunsTheRename();
    void filterChangesRereadTheList();
    void directoryListMovesTheFileList();
    void failedMoveShowsTheBoxAndKeepsTheLists();
    void drivePickMovesTheListsAndComesBack();
    void smallerWindowScrollsAndControlsStay();
    void screenReadersTellTheControlsApart();
    void focusShowsAtStartUpAndWhole();
    void screenReadersHearOfDisabledItems();
};

void WindowTest::startsInItsDesignedState()
{
    ScratchDirectory dir;
    dir.addFiles({"b.txt", "A.txt"});
    // Taken before the window opens, so the later comparisons show both that the lists start here
    // and that opening the window does not change the working directory.
    const std::string start = currentDirectory();
    auto window = marv::test::openMainWindow();

    QCOMPARE(window->windowTitle(), QStringLiteral("Marvolettiskand"));
    QCOMPARE(focused(), static_cast<QWidget*>(window->drivebox));
    QCOMPARE(window->search->text(), QString());
    QCOMPARE(window->replace->text(), QString());
    QCOMPARE(window->filter->text(), QStringLiteral("*.*"));
    QVERIFY(!window->lcase->isChecked());
    // The search field is empty at start, and that alone keeps the button off; see
    // buttonFollowsTheSearchText.
    QVERIFY(!window->BitBtn1->isEnabled());
    // A default button can be pressed by Enter from another control. With default and autoDefault
    // both off, Enter stays with the field that has the focus, which enterInAFieldStartsNothing
    // tries out.
    QVERIFY(!window->BitBtn1->isDefault());
    QVERIFY(!window->BitBtn1->autoDefault());
    QVERIFY(window->BitBtn1->icon().isNull());
    QCOMPARE(window->BitBtn1->text(), QStringLiteral("Search and Replace"));
    QCOMPARE(window->lcase->text(), QStringLiteral("Convert to lowercase"));

    // The file list did its first re-read while shown; nothing moved the directory.
    QCOMPARE(marv::test::entriesOf(*window), (Names{"A.txt", "b.txt"}));
    // The entries and the rows on show are read separately, so a list that was re-read without its
    // view following would fail here.
    QCOMPARE(marv::test::shownRows(*window), (QStringList{"A.txt", "b.txt"}));
    QCOMPARE(window->filebox->mask(), std::string("*.*"));
    QCOMPARE(window->dirbox->directory(), start);
    QCOMPARE(currentDirectory(), start);
    const auto& rows = window->dirbox->list().rows();
    // Three things must agree: the row selected in the view, the row the list model calls current,
    // and the path stored in that row, which is the starting directory.
    QCOMPARE(window->dirbox->currentIndex().row(), window->dirbox->list().currentRow());
    QCOMPARE(rows[std::size_t(window->dirbox->list().currentRow())].path, start);

    // The drive selector: a list without text entry, its drive picked.
    QVERIFY(!window->drivebox->isEditable());
    QCOMPARE(window->drivebox->currentIndex(), window->drivebox->drive());

    // Labels carry no mnemonic and belong to no field.
    for (QLabel* label : {window->Label1, window->Label2, window->Label3}) {
        QVERIFY(label->buddy() == nullptr);
        QVERIFY(!label->text().contains(u'&'));
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(window->Label3->text(), QStringLiteral("Filter"));
    QCOMPARE(window->Label1->text(), QStringLiteral("Search for"));
    QCOMPARE(window->Label2->text(), QStringLiteral("Replace with"));

    // The menu: File (Preview..., Exit), Edit (Undo Rename, off until a
    // batch renamed something), Help (About); no shortcut keys.
    QCOMPARE(window->MainMenu1, window->menuBar());
    const QList<QAction*> menus = window->MainMenu1->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
    QCOMPARE(menus[1]->text(), QStringLiteral("&Edit"));
    QCOMPARE(menus[2]->text(), QStringLiteral("&Help"));
    // The lists compare by pointer and by order, so an item added, removed or moved within a menu
    // fails here even if its caption is right.
    QCOMPARE(window->File1->actions(), (QList<QAction*>{window->Preview1, window->Exit1}));
    QCOMPARE(window->Edit1->actions(), QList<QAction*>{window->UndoRename1});
    QCOMPARE(window->Help1->actions(), QList<QAction*>{window->About1});
    // The added items carry mnemonics; the first ones keep none.
    QCOMPARE(window->Preview1->text(), QStringLiteral("&Preview..."));
    QCOMPARE(window->Exit1->text(), QStringLiteral("Exit"));
    QCOMPARE(window->UndoRename1->text(), QStringLiteral("&Undo Rename"));
    QCOMPARE(window->About1->text(), QStringLiteral("About"));
    QVERIFY(!window->UndoRename1->isEnabled());
    for (QAction* item : {window->Preview1, window->Exit1, window->UndoRename1, window->About1})
        QVERIFY(item->shortcut().isEmpty());
}

// The expected rectangles are design values, scaled by the height of the text. The test needs the
// DejaVu Sans font and a platform that adds no window frame, since the other numbers build on
// these two.
void WindowTest::placesControlsAsDrawn()
{
    ScratchDirectory dir;
    auto window = marv::test::openMainWindow();

    // No window manager here: the outer rectangle is the window's own.
    QCOMPARE(window->frameGeometry(), QRect(208, 179, 506, 291));
    QCOMPARE(QFontInfo(window->font()).family(), QStringLiteral("DejaVu Sans"));
    // The layout is drawn for text 13 pixels high; other heights scale it.
    const int textHeight = QFontMetrics(window->font()).height();
    // The environment variable says which run this is. Unset or empty, the text must be exactly 13
    // pixels high; set, it must be higher. Without this check a wrong font would merely scale the
    // expected values along with it, and the test would pass.
    if (qEnvironmentVariableIsEmpty("MARV_EXPECT_LARGE_TEXT"))
        QCOMPARE(textHeight, 13);
    else
        QVERIFY(textHeight > 13); // the display asks for more than 96 dots per inch
    const double scale = textHeight / 13.0;
    // Rounds to the nearest pixel. With text 16 pixels high the scale is 16 / 13, so a design
    // width of 185 becomes 227.69 and then 228.
    const auto px = [scale](int design) { return int(std::lround(design * scale)); };
    // Position and size are rounded each on its own, so a right edge can differ from the rounded
    // design edge. At 16 pixels the file list's x of 344 gives 423 and its width of 145 gives 178,
    // ending at 601, while 489 scaled directly would give 602.
    const auto scaled = [px](const QRect& r) { return QRect(px(r.x()), px(r.y()), px(r.width()), px(r.height())); };

    struct Placed {
        QWidget* control;
        QRect geometry;
    };
    const Placed table[] = {
        {window->drivebox, {8, 8, 185, 19}},      {window->filebox, {344, 32, 145, 193}},
        {window->dirbox, {8, 32, 185, 193}},      {window->BitBtn1, {208, 192, 121, 33}},
        {window->search, {208, 80, 122, 21}},     {window->replace, {208, 128, 122, 21}},
        {window->filter, {208, 32, 122, 21}},     {window->lcase, {208, 160, 137, 17}},
    };
    // Positions count from the client area below the menu bar.
    const QPoint clientOrigin = window->centralWidget()->mapToGlobal(QPoint(0, 0));
    // QRect::bottom() is the last row inside the rectangle, so the page begins one pixel further
    // down, with neither gap nor overlap.
    QCOMPARE(window->centralWidget()->geometry().top(), window->menuBar()->geometry().bottom() + 1);
    for (const Placed& placed : table) {
        const QRect actual(placed.control->mapToGlobal(QPoint(0, 0)) - clientOrigin, placed.control->size());
        // The comparison runs in a loop, so the message names the control's class and its actual
        // rectangle; the line number alone would not tell which entry failed.
        QVERIFY2(actual == scaled(placed.geometry),
                 qPrintable(placed.control->metaObject()->className() + QStringLiteral(" at %1,%2 %3x%4")
                                                                            .arg(actual.x())
                                                                            .arg(actual.y())
                                                                            .arg(actual.width())
                                                                            .arg(actual.height())));
    }
    // Labels have only a position in the table: their height is that of the text and their width
    // follows the caption, so neither comes from a scaled design size.
    const struct {
        QLabel* label;
        QPoint position;
    } labels[] = {{window->Label3, {208, 16}}, {window->Label1, {208, 64}}, {window->Label2, {208, 112}}};
    for (const auto& placed : labels) {
        QCOMPARE(placed.label->mapToGlobal(QPoint(0, 0)) - clientOrigin,
                 QPoint(px(placed.position.x()), px(placed.position.y())));
        QCOMPARE(placed.label->height(), textHeight);
        QCOMPARE(placed.label->width(), placed.label->sizeHint().width()); // sized to its caption
    }
    QCOMPARE(window->filebox->itemHeight(), px(13));
    QCOMPARE(window->dirbox->itemHeight(), px(16));
    // However large the text, the outer size stays; what does not fit scrolls.
    QCOMPARE(window->frameGeometry().size(), QSize(506, 291));
    // With uniform sizes the view may measure one row and use that for the rest, which keeps long
    // directories quick to lay out. It holds only while the rows all have the same height.
    QVERIFY(window->filebox->uniformItemSizes());
}

// Tab passes over disabled controls, so the order has two forms, one with the button and one
// without it.
void WindowTest::tabOrderRunsAcrossTheColumns_data()
{
    QTest::addColumn<bool>("buttonEnabled");
    QTest::newRow("button disabled") << false;
    QTest::newRow("button enabled") << true;
}

void WindowTest::tabOrderRunsAcrossTheColumns()
{
    QFETCH(bool, buttonEnabled);
    ScratchDirectory dir;
    dir.addFiles({"a.txt"});
    auto window = marv::test::openMainWindow();
    // setText emits textChanged, though not textEdited, so the enabling rule runs just as it does
    // for typing. The comparison below confirms it before the order is built.
    if (buttonEnabled)
        window->search->setText(QStringLiteral("a"));
    QCOMPARE(window->BitBtn1->isEnabled(), buttonEnabled);

    // The order ends with the drive selector it began with, so that the step from the last control
    // back to the first is tested too. With the button enabled the list has nine entries and eight
    // Tab steps; disabled, eight entries and seven steps.
    QList<QWidget*> order{window->drivebox, window->filebox, window->dirbox};
    if (buttonEnabled)
        order << window->BitBtn1;
    order << window->search << window->replace << window->filter << window->lcase << window->drivebox;

    window->drivebox->setFocus(Qt::OtherFocusReason);
    QCOMPARE(focused(), static_cast<QWidget*>(window->drivebox));
    for (int i = 1; i < order.size(); ++i) {
        // The key goes to whichever control has the focus now, so a list box that kept Tab for
        // itself would stop the walk at that step.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QVERIFY2(focused() == order[i], qPrintable(QStringLiteral("Tab step %1 went to %2").arg(i).arg(
                                            focused() ? focused()->metaObject()->className() : "nothing")));
    }
    // The last entry already has the focus, so the way back starts one before it. With the button
    // enabled that is index 7, the check box, and the walk ends at index 0, the drive selector.
    for (int i = order.size() - 2; i >= 0; --i) {
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(focused() == order[i], qPrintable(QStringLiteral("Shift+Tab to step %1 went to %2").arg(i).arg(
                                            focused() ? focused()->metaObject()->className() : "nothing")));
    }
}

// The rule under test: the button is enabled exactly while the search field holds at least one
// character. A blank counts, as nothing is trimmed, and the replacement has no say either way.
void WindowTest::buttonFollowsTheSearchText_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("enabled");
    // Steps: "s:" types into search, "r:" into replace, "S-" clears search,
    // "R-" clears replace, "s<" is one Backspace in search, "p" pastes "pasted" into search.
    QTest::newRow("typing a search text") << "s:abc" << true;
    QTest::newRow("replacement alone") << "r:xyz" << false;
    QTest::newRow("one blank") << "s: " << true;
    QTest::newRow("cleared with a replacement present") << "s:a|r:x|S-" << false;
    QTest::newRow("typed again after clearing") << "s:a|S-|s:b" << true;
    QTest::newRow("backspace to empty") << "s:ab|s<|s<" << false;
    QTest::newRow("backspace leaves one") << "s:ab|s<" << true;
    QTest::newRow("pasted into the empty field") << "p" << true;
    QTest::newRow("replacement cleared keeps it") << "s:a|r:x|R-" << true;
}

void WindowTest::buttonFollowsTheSearchText()
{
    QFETCH(QString, steps);
    QFETCH(bool, enabled);
    ScratchDirectory dir;
    auto window = marv::test::openMainWindow();
    QApplication::clipboard()->setText(QStringLiteral("pasted"));

    // The first letter picks the field and the rest picks the action. For "s:a|r:x|S-" the loop
    // types a into search and x into replace, then empties search, which leaves the button
    // disabled although a replacement is present. Since steps are split at the bar, a typed text
    // cannot contain one.
    for (const QString& step : steps.split(u'|')) {
        QLineEdit* field = step.startsWith(u's') || step.startsWith(u'S') || step == u"p" ? window->search
                                                                                          : window->replace;
        field->setFocus(Qt::TabFocusReason);
        // Typing is tested first, so a typed text may itself end in a minus or a less-than sign.
        // The size check asks for at least one character after the colon: "s: " is three long and
        // types the blank.
        if (step.size() > 2 && step[1] == u':') {
            QTest::keyClicks(field, step.mid(2));
        } else if (step.endsWith(u'-')) {
            // Clears the field by the keys a user would press, so the change passes through the
            // field's own editing.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
        } else if (step.endsWith(u'<')) {
            // A line edit that gets the focus by Tab selects its whole text, and Backspace would
            // then delete all of it. End drops such a selection and puts the cursor last, so
            // exactly one character goes.
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClick(field, Qt::Key_Backspace);
        } else if (step == u"p") {
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            // Makes sure the paste really arrived; otherwise a clipboard that did not work would
            // look like a failure of the enabling rule.
            QCOMPARE(field->text(), QStringLiteral("pasted"));
        }
    }
    QCOMPARE(window->BitBtn1->isEnabled(), enabled);
}

// The fields are filled so that a run would be visible: it would turn a.txt into b.txt. The button
// must be enabled first, or Enter would have nothing it could start and the test would prove
// nothing.
void WindowTest::enterInAFieldStartsNothing()
{
    ScratchDirectory dir;
    dir.addFiles({"a.txt"});
    auto window = marv::test::openMainWindow();
    QTest::keyClicks(window->search, QStringLiteral("a"));
    QTest::keyClicks(window->replace, QStringLiteral("b"));
    QVERIFY(window->BitBtn1->isEnabled());

    for (QLineEdit* field : {window->search, window->replace, window->filter}) {
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
        // The keypad's Enter is a key code of its own, apart from Return, so both have to be tried
        // in each field.
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(dir.filesOnDisk(), (Names{"a.txt"}));
        QCOMPARE(focused(), static_cast<QWidget*>(field));
    }
    QCOMPARE(window->filter->text(), QStringLiteral("*.*"));
}

void WindowTest::aboutBoxShowsTheMessage()
{
    ScratchDirectory dir;
    auto window = marv::test::openMainWindow();
    window->move(20, 20); // the box centres on the screen, not on the window

    const std::string message = marv::aboutMessage();
    QCOMPARE(QString::fromStdString(message).split(QStringLiteral("\r\n")).size(), 6);
    // rfind with position 0 can match only at the very beginning, so this is a test for a prefix.
    QVERIFY(message.rfind("Marvolettiskand version 1.0\r\n", 0) == 0);
    QVERIFY(message.find("\r\n\r\n") != std::string::npos); // the empty fifth line
    QVERIFY(message.back() != '\n');

    // Return presses OK and Escape takes the escape button, which is OK as well. Both ways must
    // close the box and leave the main window open.
    for (int closeKey : {Qt::Key_Return, Qt::Key_Escape}) {
        // A fresh record for each pass, so the second key cannot pass on what the first one left
        // behind. Whether the box was seen is checked before its other fields, which mean
        // something only then.
        SeenBox box;
        marv::test::expectBox(box, [&] { window->About1->trigger(); }, closeKey);
        QVERIFY(box.seen);
        QCOMPARE(box.title, marv::applicationTitle());
        QVERIFY(box.title != window->windowTitle());
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        // The message separates its lines with CR LF while the box's text uses a bare line feed,
        // so the two are compared as lists of lines.
        QCOMPARE(box.text.split(u'\n'), QString::fromStdString(message).split(QStringLiteral("\r\n")));
        QCOMPARE(box.buttons, QStringList{"OK"});
        QCOMPARE(box.defaultButton, QStringLiteral("OK"));
        QCOMPARE(box.escapeButton, QStringLiteral("OK"));
        QVERIFY(box.centredOnScreen);
        // OK centred under the text, in the box's middle.
        QVERIFY2(box.firstButton.top() > box.textArea.bottom(), qPrintable(box.text));
        // (width - 1) / 2 is the middle pixel column, such as 149 in a box 300 wide. One pixel of
        // tolerance covers the rounding when button and box differ in being odd or even.
        QVERIFY2(std::abs(box.firstButton.center().x() - (box.width - 1) / 2) <= 1,
                 qPrintable(QStringLiteral("OK at %1 in a box %2 wide").arg(box.firstButton.x()).arg(box.width)));
        QVERIFY(window->isVisible());
    }
    // Without a web site of its own the program points to its manual.
    QCOMPARE(QString::fromStdString(message).split(QStringLiteral("\r\n"))[3],
             QStringLiteral("The manual: man marvolettiskand"));
}

// Each row sets up a run that stops part way, then gives the box's texts and the state left
// behind. The folder is not known when the table is built, so the details hold %1 in its place and
// the test fills it in.
void WindowTest::failedRunShowsTheErrorBox_data()
{
    QTest::addColumn<Names>("files");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("details"); // the lines "Show Details..." begins with
    QTest::addColumn<Names>("listedAfter");
    QTest::addColumn<Names>("onDiskAfter");

    // Both masks match a.txt, so it is listed twice. The first entry is renamed to b.txt, the
    // second finds no a.txt any more. The re-read afterwards uses the same two masks and therefore
    // lists b.txt twice, though only one file is on disk.
    QTest::newRow("listed twice: the second rename finds no file")
        << Names{"a.txt"} << "*.txt;*.txt"
        << "a" << "b" << "File not found."
        << QStringList{"File: a.txt", "New name: b.txt", "Folder: %1",
                       "Reason: There is no file named 'a.txt' in this folder any more.",
                       "The system's answer: No such file or directory", "",
                       "Renamed 1 of 2 files before it; it and the files after it keep their names."}
        << Names{"b.txt", "b.txt"} << Names{"b.txt"};
    // a1.txt would become a2.txt, which exists. The run stops at its first file, and the existing
    // file is not overwritten.
    QTest::newRow("the new name is taken") << Names{"a1.txt", "a2.txt"} << "*.*"
                                           << "1" << "2" << "I/O error 183."
                                           << QStringList{"File: a1.txt", "New name: a2.txt", "Folder: %1",
                                                          "Reason: A file named 'a2.txt' is already in this folder.",
                                                          "The system's answer: File exists", "",
                                                          "Renamed 0 of 2 files before it; it and the files after it keep their names."}
                                           << Names{"a1.txt", "a2.txt"} << Names{"a1.txt", "a2.txt"};
    // The mask lists a1 to a5 but not x3. a1 and a2 become x1 and x2, then a3 meets the existing
    // x3 and the run stops, leaving a4 and a5 untouched. What was renamed stays renamed, and since
    // x1 and x2 no longer match a*, the list shows a3 to a5.
    QTest::newRow("third of five fails") << Names{"a1", "a2", "a3", "a4", "a5", "x3"} << "a*"
                                         << "a" << "x" << "I/O error 183."
                                         << QStringList{"File: a3", "New name: x3", "Folder: %1",
                                                        "Reason: A file named 'x3' is already in this folder."}
                                         << Names{"a3", "a4", "a5"} << Names{"a3", "a4", "a5", "x1", "x2", "x3"};
    // Replacing abc in abc with nothing leaves an empty name, which is refused before the file is
    // lost from the list or the disk.
    QTest::newRow("empty new name") << Names{"abc"} << "*.*"
                                    << "abc" << "" << "Invalid filename."
                                    << QStringList{"File: abc", "New name: ", "Folder: %1",
                                                   "Reason: The new name is empty.", ""}
                                    << Names{"abc"} << Names{"abc"};
}

void WindowTest::failedRunShowsTheErrorBox()
{
    QFETCH(Names, files);
    QFETCH(QString, mask);
    QFETCH(QString, searchText);
    QFETCH(QString, replacement);
    QFETCH(QString, message);
    QFETCH(QStringList, details);
    QFETCH(Names, listedAfter);
    QFETCH(Names, onDiskAfter);

    ScratchDirectory dir;
    dir.addFiles(files);
    auto window = marv::test::openMainWindow();
    window->filter->setText(mask);
    window->search->setText(searchText);
    window->replace->setText(replacement);

    SeenBox box;
    // The click goes in as a lambda because the box opens during the click, so expectBox has to be
    // in place around it.
    marv::test::expectBox(box, [&] { clickButton(*window); });
    QVERIFY(box.seen);
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, marv::applicationTitle());
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, (QStringList{"OK", "Show Details..."}));
    QVERIFY(box.centredOnScreen);
    // Which file, which new name and why, under "Show Details...".
    details.replaceInStrings(QStringLiteral("%1"), QString::fromStdString(window->filebox->directory()));
    // Only as many lines as the row names are compared, so a row may leave out the end of the
    // text; the one with five files stops after the reason.
    QCOMPARE(box.detailedText.split(u'\n').mid(0, details.size()), details);

    // The window goes on with the state it had reached.
    QVERIFY(window->isVisible());
    QCOMPARE(dir.filesOnDisk(), onDiskAfter);
    QCOMPARE(marv::test::entriesOf(*window), listedAfter);
    QCOMPARE(window->search->text(), searchText);
    QCOMPARE(window->filter->text(), mask);
    QVERIFY(window->BitBtn1->isEnabled());
    // A wait cursor still set here would stay over the whole application after the error, so a
    // failed run has to take it back too.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void WindowTest::buttonRunsTheRename()
{
    ScratchDirectory dir;
    dir.addFiles({"b.txt", "c.txt", "README.TXT", "keep.doc"});
    dir.addDirectory("bdir");
    auto window = marv::test::openMainWindow();
    window->filter->setText(QStringLiteral("*.txt"));
    QTest::keyClicks(window->search, QStringLiteral("b"));
    QTest::keyClicks(window->replace, QStringLiteral("d"));
    QTest::mouseClick(window->lcase, Qt::LeftButton);
    QVERIFY(window->lcase->isChecked());

    clickButton(*window);

    QCOMPARE(dir.filesOnDisk(), (Names{"c.txt", "d.txt", "keep.doc", "readme.txt"}));
    QCOMPARE(marv::test::entriesOf(*window), (Names{"c.txt", "d.txt", "readme.txt"}));
    QCOMPARE(marv::test::shownRows(*window), (QStringList{"c.txt", "d.txt", "readme.txt"}));
    // The run changes nothing else.
    QCOMPARE(window->search->text(), QStringLiteral("b"));
    QCOMPARE(window->replace->text(), QStringLiteral("d"));
    QVERIFY(window->lcase->isChecked());
    QVERIFY(window->BitBtn1->isEnabled());

    // A second press runs over the names now listed.
    window->search->setText(QStringLiteral(".txt"));
    window->replace->setText(QStringLiteral(".md"));
    // The mask is still *.txt, so after this run the renamed .md files no longer match and the
    // list becomes empty. The button stays enabled all the same, since it follows the search text
    // and not the list.
    clickButton(*window);
    QCOMPARE(dir.filesOnDisk(), (Names{"c.md", "d.md", "keep.doc", "readme.md"}));
    QCOMPARE(marv::test::entriesOf(*window), Names{});
    QCOMPARE(marv::test::shownRows(*window), QStringList{});

    // An empty list: nothing at all happens.
    clickButton(*window);
    QCOMPARE(dir.filesOnDisk(), (Names{"c.md", "d.md", "keep.doc", "readme.md"}));
}

void WindowTest::filterChangesRereadTheList()
{
    ScratchDirectory dir;
    dir.addFiles({"a.txt", "b.doc", "C.TXT", ".hidden.txt", "plain"});
    dir.addDirectory("d.txt");
    // The names run from n1000.dat to n1149.dat. They make the list long, and none of them matches
    // the masks in the table below.
    for (int i = 0; i < 150; ++i)
        dir.addFiles({"n" + std::to_string(1000 + i) + ".dat"});
    auto window = marv::test::openMainWindow();
    // The 150 numbered files and a.txt, b.doc, C.TXT and plain. The hidden file and the directory
    // d.txt are left out, while plain is listed although it has no dot: *.* matches it too.
    QCOMPARE(window->filebox->count(), 154);

    struct Case {
        const char* typed;
        Names listed;
    };
    // Masks ignore case, and so does the order: a.txt comes before C.TXT, which plain byte order
    // would turn round. Files of several masks are sorted together, a mask given twice lists its
    // files twice, an empty part beside a semicolon adds nothing, and an empty filter lists
    // nothing.
    const Case cases[] = {
        {"*.txt", {"a.txt", "C.TXT"}},
        {"*.TXT", {"a.txt", "C.TXT"}},
        {"*.txt;*.doc", {"a.txt", "b.doc", "C.TXT"}},
        {"*.txt;*.txt", {"a.txt", "a.txt", "C.TXT", "C.TXT"}},
        {";*.txt", {"a.txt", "C.TXT"}},
        {"*.txt;", {"a.txt", "C.TXT"}},
        {"", {}},
        {"p*", {"plain"}},
    };
    for (const Case& c : cases) {
        // Keystroke by keystroke, as a user types it.
        window->filter->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window->filter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window->filter, Qt::Key_Delete);
        // Each key changes the mask, so *.txt passes through *, *. and *.t on its way. The
        // comparisons below then show that no rows of those earlier lists are left over.
        QTest::keyClicks(window->filter, QString::fromUtf8(c.typed));
        // The mask keeps the text just as typed, stray semicolons included.
        QCOMPARE(window->filebox->mask(), std::string(c.typed));
        QCOMPARE(marv::test::entriesOf(*window), c.listed);
        QCOMPARE(marv::test::shownRows(*window).size(), int(c.listed.size()));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
    // The long list brings up the wait cursor only while it is read.
    window->filter->setText(QStringLiteral("*.*"));
    QCOMPARE(window->filebox->count(), 154);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void WindowTest::directoryListMovesTheFileList()
{
    ScratchDirectory dir;
    dir.addFiles({"top.txt"});
    dir.addDirectory("sub");
    dir.addFiles({"sub/inner.txt", "sub/inner.doc"});
    auto window = marv::test::openMainWindow();
    window->filter->setText(QStringLiteral("*.txt"));
    marv::DirectoryListBox& dirbox = *window->dirbox;

    // A single click only selects.
    const int subRow = rowOf(dirbox, "sub");
    QVERIFY(subRow >= 0);
    // No move may follow from this click: the directory and the file list are compared with their
    // values from before it.
    QTest::mouseClick(dirbox.viewport(), Qt::LeftButton, {}, rowCentre(dirbox, subRow));
    QCOMPARE(dirbox.directory(), dir.path());
    QCOMPARE(marv::test::entriesOf(*window), Names{"top.txt"});

    // A double click goes in; the file list follows with the same mask list.
    QTest::mouseDClick(dirbox.viewport(), Qt::LeftButton, {}, rowCentre(dirbox, subRow));
    QCOMPARE(dirbox.directory(), dir.path() + "/sub");
    QCOMPARE(window->filebox->directory(), dir.path() + "/sub");
    // The process's working directory moves along with both lists, so the three have to agree
    // after each move.
    QCOMPARE(currentDirectory(), dir.path() + "/sub");
    QCOMPARE(marv::test::entriesOf(*window), Names{"inner.txt"});
    QCOMPARE(window->filebox->mask(), std::string("*.txt"));
    // This refers to the list's own rows, so it is used only up to the next move, which gives the
    // list new rows.
    const auto& rows = dirbox.list().rows();
    QCOMPARE(dirbox.currentIndex().row(), dirbox.list().currentRow());
    QCOMPARE(rows[std::size_t(dirbox.list().currentRow())].kind, marv::DirRowKind::CurrentFolder);

    // Double click on the current directory's row: nothing.
    QTest::mouseDClick(dirbox.viewport(), Qt::LeftButton, {}, rowCentre(dirbox, dirbox.list().currentRow()));
    QCOMPARE(dirbox.directory(), dir.path() + "/sub");

    // Up by the keyboard: select the parent's row with the arrow, then Enter.
    dirbox.setFocus(Qt::TabFocusReason);
    // Inside sub the selection is on the current folder's row, and the row above it is the
    // parent's, so one step up is enough.
    QTest::keyClick(&dirbox, Qt::Key_Up);
    QCOMPARE(dirbox.directory(), dir.path() + "/sub"); // the arrow only selects
    QTest::keyClick(&dirbox, Qt::Key_Return);
    QCOMPARE(dirbox.directory(), dir.path());
    QCOMPARE(currentDirectory(), dir.path());
    QCOMPARE(marv::test::entriesOf(*window), Names{"top.txt"});
    QCOMPARE(window->drivebox->currentIndex(), window->drivebox->drive());
}

void WindowTest::failedMoveShowsTheBoxAndKeepsTheLists()
{
    ScratchDirectory dir;
    dir.addFiles({"top.txt"});
    dir.addDirectory("gone");
    auto window = marv::test::openMainWindow();
    // The row is looked up while the directory still exists. Removing it after the window has read
    // the tree leaves a row that leads nowhere, which is the case under test.
    const int goneRow = rowOf(*window->dirbox, "gone");
    QVERIFY(goneRow >= 0);
    QVERIFY(::rmdir((dir.path() + "/gone").c_str()) == 0);

    SeenBox box;
    marv::test::expectBox(box, [&] {
        QTest::mouseDClick(window->dirbox->viewport(), Qt::LeftButton, {}, rowCentre(*window->dirbox, goneRow));
    });
    QVERIFY(box.seen);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, QStringLiteral("File not found."));
    // The move fails as a whole: the directory list, the working directory and the file list stay
    // where they were, with none of them ahead of the others.
    QCOMPARE(window->dirbox->directory(), dir.path());
    QCOMPARE(currentDirectory(), dir.path());
    QCOMPARE(marv::test::entriesOf(*window), Names{"top.txt"});

    // The window still works afterwards.
    window->search->setText(QStringLiteral("top"));
    window->replace->setText(QStringLiteral("bottom"));
    clickButton(*window);
    QCOMPARE(dir.filesOnDisk(), Names{"bottom.txt"});
}

// Needs a second mounted volume besides the root one and is skipped where there is none. The
// window opens in a subdirectory, so that returning to the directory last shown can be told apart
// from returning to the volume's root.
void WindowTest::drivePickMovesTheListsAndComesBack()
{
    ScratchDirectory dir;
    dir.addDirectory("sub");
    dir.addFiles({"sub/inner.txt"});
    // The relative path works because the scratch directory is the working directory by now. This
    // has to come before the window opens, as the window starts wherever the process is.
    if (::chdir("sub") != 0)
        QFAIL("chdir");
    auto window = marv::test::openMainWindow();
    marv::DriveComboBox& drivebox = *window->drivebox;
    const int home = drivebox.currentIndex();
    QVERIFY(home >= 0);
    int other = -1;
    // Takes the first row that is neither the present drive nor mounted at the root; the loop ends
    // as soon as one is found. With home at 0 and a second volume mounted elsewhere at row 1,
    // other becomes 1.
    for (int row = 0; row < drivebox.count() && other < 0; ++row)
        if (row != home && drivebox.selector().volumes()[std::size_t(row)].mountPoint != "/")
            other = row;
    if (other < 0)
        QSKIP("only one volume is mounted here; picking another drive needs two");
    const std::string otherMount = drivebox.selector().volumes()[std::size_t(other)].mountPoint;

    // The drive the list already shows: it stays in the subdirectory.
    emit drivebox.activated(home);
    QCOMPARE(window->dirbox->directory(), dir.path() + "/sub");
    QCOMPARE(marv::test::entriesOf(*window), Names{"inner.txt"});

    drivebox.setCurrentIndex(other);
    emit drivebox.activated(other);
    // On the first visit to a volume there is no directory to return to, so the lists open at its
    // mount point.
    QCOMPARE(window->dirbox->directory(), otherMount);
    QCOMPARE(window->filebox->directory(), otherMount);
    QCOMPARE(currentDirectory(), otherMount);

    // Back: to the directory last shown on that volume, not to its root.
    drivebox.setCurrentIndex(home);
    emit drivebox.activated(home);
    QCOMPARE(window->dirbox->directory(), dir.path() + "/sub");
    QCOMPARE(currentDirectory(), dir.path() + "/sub");
    QCOMPARE(marv::test::entriesOf(*window), Names{"inner.txt"});
    QCOMPARE(drivebox.currentIndex(), home);
}

void WindowTest::smallerWindowScrollsAndControlsStay()
{
    ScratchDirectory dir;
    auto window = marv::test::openMainWindow();
    auto* scroller = qobject_cast<QScrollArea*>(window->centralWidget());
    QVERIFY(scroller);
    QCOMPARE(scroller->focusPolicy(), Qt::NoFocus);
    // pos() counts from the parent widget. Scrolling moves the page as a whole and leaves this
    // value alone, so a change would mean that the controls themselves were laid out anew.
    const QPoint buttonAt = window->BitBtn1->pos();

    QVERIFY(!scroller->horizontalScrollBar()->isVisible());
    QVERIFY(!scroller->verticalScrollBar()->isVisible());
    // Smaller than the page in both directions: the file list alone reaches to x 489 and y 225 as
    // drawn.
    window->resize(250, 150);
    // The scroll bars may change only once events have been processed, so this waits for the first
    // one instead of testing it at once.
    QTRY_VERIFY(scroller->horizontalScrollBar()->isVisible());
    QVERIFY(scroller->verticalScrollBar()->isVisible());
    QCOMPARE(window->BitBtn1->pos(), buttonAt);
    // The drawn size without scaling, so this comparison belongs to text 13 pixels high.
    QCOMPARE(window->BitBtn1->size(), QSize(121, 33));

    window->resize(900, 600);
    QTRY_VERIFY(!scroller->horizontalScrollBar()->isVisible());
    QCOMPARE(window->BitBtn1->pos(), buttonAt);
    QCOMPARE(window->filebox->size(), QSize(145, 193));
}

void WindowTest::screenReadersTellTheControlsApart()
{
    ScratchDirectory dir;
    auto window = marv::test::openMainWindow();
    // The three fields are expected to carry their labels' captions as names, read from the labels
    // here, so a caption that changes without its field's name fails.
    const struct {
        QWidget* control;
        QString name;
        QAccessible::Role role;
    } expected[] = {
        {window->search, window->Label1->text(), QAccessible::EditableText},
        {window->replace, window->Label2->text(), QAccessible::EditableText},
        {window->filter, window->Label3->text(), QAccessible::EditableText},
        {window->lcase, window->lcase->text(), QAccessible::CheckBox},
        {window->filebox, QStringLiteral("File list"), QAccessible::List},
        {window->dirbox, QStringLiteral("Folder list"), QAccessible::List},
        {window->BitBtn1, QStringLiteral("Search and Replace"), QAccessible::Button},
    };
    QSet<QString> names;
    for (const auto& control : expected) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control.control);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->text(QAccessible::Name), control.name);
        QCOMPARE(accessible->role(), control.role);
        names.insert(accessible->text(QAccessible::Name));
    }
    // A set drops duplicates, so an equal count means that no two of these controls share a name.
    QCOMPARE(names.size(), int(std::size(expected)));
    // Qt on Linux would name a drop-down list by the row it shows; the
    // drive selector is named for what it is, its row is its value.
    QAccessibleInterface* drive = QAccessible::queryAccessibleInterface(window->drivebox);
    QCOMPARE(drive->role(), QAccessible::ComboBox);
    QCOMPARE(drive->text(QAccessible::Name), QStringLiteral("Drive selector"));
    QCOMPARE(drive->text(QAccessible::Value), window->drivebox->currentText());
    // Without this the comparison of the value above would also hold if both texts were empty.
    QVERIFY(!window->drivebox->currentText().isEmpty());
    QVERIFY(!names.contains(drive->text(QAccessible::Name)));
    QCOMPARE(drive->childCount(), 1); // its rows, as the list that drops down
    QCOMPARE(drive->child(0)->object(), window->drivebox->view());
    // Lets assistive software open the drop-down list without the keyboard or the mouse.
    QVERIFY(drive->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    QVERIFY(drive->state().focusable);
    QCOMPARE(window->Label1->text(), QStringLiteral("Search for"));
    // Still tied to no field: the names come from the labels' texts, not from buddies.
    for (QLabel* label : {window->Label1, window->Label2, window->Label3})
        QVERIFY(label->buddy() == nullptr);
}

void WindowTest::focusShowsAtStartUpAndWhole()
{
    ScratchDirectory dir;
    auto window = marv::test::openMainWindow();
    QCOMPARE(focused(), static_cast<QWidget*>(window->drivebox));

    // The ring shows from the start, as after a Tab: the drive selector
    // looks otherwise than it does with the same focus and no ring.
    QVERIFY(window->testAttribute(Qt::WA_KeyboardFocusChange));
    // The focus stays on the selector for both pictures and only the window's attribute changes
    // between them, so any difference in the pixels comes from the ring.
    const QImage withRing = window->drivebox->grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage withoutRing = window->drivebox->grab().toImage();
    QVERIFY(withRing != withoutRing);

    // The check box's focus frame lies inside the check box, at its drawn
    // place, and clear of every other control (the file list's border
    // shares the check box's last column).
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    window->lcase->setFocus(Qt::TabFocusReason);
    QStyleOptionButton option;
    // initFrom takes the rectangle, font metrics and general state from the widget but knows
    // nothing of captions. The text must be added by hand, because the style works out the
    // contents and the focus frame from it.
    option.initFrom(window->lcase);
    option.text = window->lcase->text();
    option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    const QRect frame = window->lcase->style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, window->lcase);
    const QRect caption = window->lcase->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, window->lcase);
    QVERIFY(window->lcase->rect().contains(frame));
    QVERIFY2(frame.width() >= window->lcase->fontMetrics().horizontalAdvance(window->lcase->text()),
             qPrintable(QString::number(frame.width())));
    // A point just inside the caption's left edge, halfway down: the frame must go round the text
    // itself, not merely be wide enough for it somewhere else.
    QVERIFY(frame.contains(caption.left() + 1, caption.center().y()));
    // Moves the frame from the check box's coordinates to those of the page, which the geometry of
    // the other controls uses. As drawn, the check box covers columns 208 to 344 and the file list
    // begins at 344, so the frame has to end before that column.
    const QRect frameOnPage = frame.translated(window->lcase->pos());
    for (QWidget* other : window->lcase->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(other == window->lcase || !other->geometry().intersects(frameOnPage),
                 other->metaObject()->className());
}

void WindowTest::screenReadersHearOfDisabledItems()
{
    ScratchDirectory dir;
    dir.addFiles({"a1"});
    auto window = marv::test::openMainWindow();
    // A menu's accessible children stand in the order of its actions, so the action's index finds
    // its item. The action has to belong to the menu passed in, or the index is -1.
    const auto menuItem = [](QMenu* menu, QAction* action) -> QAccessibleInterface* {
        QAccessibleInterface* accessibleMenu = QAccessible::queryAccessibleInterface(menu);
        return accessibleMenu->child(int(menu->actions().indexOf(action)));
    };

    // Off at start: the button and Undo Rename say so.
    QVERIFY(QAccessible::queryAccessibleInterface(window->BitBtn1)->state().disabled);
    QAccessibleInterface* undo = menuItem(window->Edit1, window->UndoRename1);
    QVERIFY(undo != nullptr);
    QCOMPARE(undo->text(QAccessible::Name), QStringLiteral("Undo Rename"));
    QVERIFY(undo->state().disabled);
    QVERIFY(!menuItem(window->File1, window->Preview1)->state().disabled);

    // Once a batch made it undoable, both say so.
    window->search->setText(QStringLiteral("a"));
    window->replace->setText(QStringLiteral("b"));
    // Renames a1 to b1, which is what turns Undo Rename on; the button was already enabled by the
    // search text. The interface fetched before the run is asked again afterwards, so it has to
    // report the present state and not the one at the time it was fetched.
    clickButton(*window);
    QVERIFY(!QAccessible::queryAccessibleInterface(window->BitBtn1)->state().disabled);
    QVERIFY(!undo->state().disabled);
}

// Supplies main(), which creates the QApplication that widgets need and runs the test slots. The
// class is declared in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(WindowTest)
#include "tst_ui_window.moc"
