// File > Preview... and Edit > Undo Rename, driven through the real menu
// under the offscreen platform: the live preview's rows, typed into the main
// window while it is open, against what the button then does; the rows after
// the stop and the hiding of names that stay; what a screen reader is told;
// the undo against the tree before the batch, an undo that meets a file
// under an old name, and Ctrl+Z in a field still undoing its text.
#include "UiTestSupport.h"

#include "core/IoErrorTexts.h"
#include "core/NameDisplay.h"
#include "core/NameRewrite.h"
#include "ui/FileListBox.h"
#include "ui/PreviewDialog.h"
#include "ui/RenameOptionsPanel.h"
#include "ui/main.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

using marv::test::ScratchDirectory;
using Names = std::vector<std::string>;

namespace {

struct Row {
    std::string listed;
    std::string renamedTo;
    QString outcome;
    bool operator==(const Row&) const = default;
};
using Rows = std::vector<Row>;

} // namespace

Q_DECLARE_METATYPE(Names)
Q_DECLARE_METATYPE(Rows)

namespace QTest {
template <>
char* toString(const Rows& rows)
{
    std::ostringstream text;
    for (const Row& row : rows)
        text << "[" << marv::escapeForDisplay(row.listed) << " -> " << marv::escapeForDisplay(row.renamedTo) << ": "
             << row.outcome.toStdString() << "] ";
    return qstrdup(text.str().c_str());
}
} // namespace QTest

namespace {

// The item of `menu` (on the window's menu bar) with `text`, as a user finds it.
QAction* menuItem(TForm1& window, const QString& menu, const QString& text)
{
    for (QAction* top : window.menuBar()->actions()) {
        if (top->text() != menu || top->menu() == nullptr)
            continue;
        for (QAction* item : top->menu()->actions())
            if (item->text() == text)
                return item;
    }
    return nullptr;
}

// Chooses File > Preview..., waits until the outcome of the batch is known
// and runs `inside` on the window; the preview is closed afterwards if
// `inside` left it open.
void withPreview(TForm1& window, const std::function<void(marv::PreviewDialog&)>& inside)
{
    QAction* preview = menuItem(window, QStringLiteral("&File"), QStringLiteral("&Preview..."));
    QVERIFY(preview != nullptr);
    preview->trigger();
    marv::PreviewDialog* dialog = window.findChild<marv::PreviewDialog*>();
    QVERIFY(dialog != nullptr);
    QVERIFY(dialog->isVisible());
    // Not modal: the main window keeps taking keys.
    QVERIFY(!dialog->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTRY_VERIFY(dialog->outcomeKnown());
    const QPointer<marv::PreviewDialog> alive(dialog);
    inside(*dialog);
    if (alive && alive->isVisible())
        alive->reject();
}

Rows rowsOf(const marv::PreviewModel& model)
{
    Rows rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const marv::PlannedStep step = model.stepAt(row);
        rows.push_back({step.listedName, step.newName,
                        model.data(model.index(row, marv::PreviewModel::OutcomeColumn), Qt::DisplayRole).toString()});
    }
    return rows;
}

void undoThroughTheMenu(TForm1& window)
{
    QAction* undo = menuItem(window, QStringLiteral("&Edit"), QStringLiteral("&Undo Rename"));
    QVERIFY(undo != nullptr);
    undo->trigger();
}

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void setInputs(TForm1& window, const QString& mask, const QString& searchText, const QString& replacement)
{
    window.filter->setText(mask);
    window.search->setText(searchText);
    window.replace->setText(replacement);
}

} // namespace

class PreviewUndoTest : public QObject {
    Q_OBJECT
private slots:
    void previewIsWhatTheButtonDoesAndUndoRestores_data();
    void previewIsWhatTheButtonDoesAndUndoRestores();
    void previewShowsNamesEscapedAndHidesThoseThatStay();
    void closeChangesNothingAndTheButtonFollowsTheWindow();
    void typedWithThePreviewOpenTheRowsAreWhatTheBatchDoes_data();
    void typedWithThePreviewOpenTheRowsAreWhatTheBatchDoes();
    void rowsAfterTheStopSayWhatTheyWouldMeet();
    void screenReaderHearsTheOutcomeOnceItIsKnown();
    void optionsPanelSitsAboveTheRows();
    void rulesChosenInThePreviewRuleBothButtonsUntilItCloses();
    void anExpressionRe2RefusesRenamesNothing();
    void undoStopsAtAnOldNameTakenMeanwhile();
    void ctrlZInAFieldStillUndoesText();
};

void PreviewUndoTest::previewIsWhatTheButtonDoesAndUndoRestores_data()
{
    QTest::addColumn<Names>("files");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<Names>("onDiskAfter");

    QTest::newRow("a full batch, one name stays, one becomes hidden")
        << Names{"_a1", "a2", "b3"} << "*.*" << "_" << "." << Rows{{"_a1", ".a1", "becomes hidden"},
                                                                  {"a2", "a2", "stays"},
                                                                  {"b3", "b3", "stays"}}
        << "Renamed: 1. Stay as they are: 2. No rename fails." << QStringList{} << Names{".a1", "a2", "b3"};
    QTest::newRow("a stop at the 3rd of 5")
        << Names{"a1", "a2", "a3", "a4", "a5", "x3"} << "a*" << "a" << "x"
        << Rows{{"a1", "x1", "renamed"},
                {"a2", "x2", "renamed"},
                {"a3", "x3", "stops here: \"I/O error 183.\""},
                {"a4", "x4", "not reached"},
                {"a5", "x5", "not reached"}}
        << "Renamed: 2. Stay as they are: 0. Stops at name 3 of 5, \"a3\": \"I/O error 183.\". Not reached: 2."
           " Of those, would fail too: 0."
        << QStringList{"I/O error 183."} << Names{"a3", "a4", "a5", "x1", "x2", "x3"};
    // "axxz" comes first and frees the name "axxz" wants: only in list order.
    QTest::newRow("a chain that works only in list order")
        << Names{"axxz", "axz", "b"} << "*" << "xz" << "xxz"
        << Rows{{"axxz", "axxxz", "renamed"}, {"axz", "axxz", "renamed"}, {"b", "b", "stays"}}
        << "Renamed: 2. Stay as they are: 1. No rename fails." << QStringList{} << Names{"axxxz", "axxz", "b"};
    QTest::newRow("names that are not UTF-8, and a control character")
        << Names{"\xff" "1.txt", "\xfe" "1.txt", "t\tb1.txt"} << "*.txt" << "1" << "9"
        << Rows{{"t\tb1.txt", "t\tb9.txt", "renamed"},
                {"\xfe" "1.txt", "\xfe" "9.txt", "renamed"},
                {"\xff" "1.txt", "\xff" "9.txt", "renamed"}}
        << "Renamed: 3. Stay as they are: 0. No rename fails." << QStringList{}
        << Names{"t\tb9.txt", "\xfe" "9.txt", "\xff" "9.txt"};
    QTest::newRow("a name listed twice: the second finds no file")
        << Names{"a.txt"} << "*.txt;*.txt" << "a" << "b"
        << Rows{{"a.txt", "b.txt", "renamed"}, {"a.txt", "b.txt", "stops here: \"File not found.\""}}
        << "Renamed: 1. Stay as they are: 0. Stops at name 2 of 2, \"a.txt\": \"File not found.\". Not reached: 0."
           " Of those, would fail too: 0."
        << QStringList{"File not found."} << Names{"b.txt"};
}

void PreviewUndoTest::previewIsWhatTheButtonDoesAndUndoRestores()
{
    QFETCH(Names, files);
    QFETCH(QString, mask);
    QFETCH(QString, searchText);
    QFETCH(QString, replacement);
    QFETCH(Rows, rows);
    QFETCH(QString, summary);
    QFETCH(QStringList, boxes);
    QFETCH(Names, onDiskAfter);

    ScratchDirectory dir;
    dir.addFiles(files);
    auto window = marv::test::openMainWindow();
    setInputs(*window, mask, searchText, replacement);
    const Names listedBefore = marv::test::entriesOf(*window);

    // The preview alone renames nothing and re-reads nothing.
    withPreview(*window, [&](marv::PreviewDialog& dialog) {
        QCOMPARE(rowsOf(*dialog.model()), rows);
        QCOMPARE(dialog.summary()->text(), summary);
    });
    QCOMPARE(dir.filesOnDisk(), [&] { Names sorted = files; std::sort(sorted.begin(), sorted.end()); return sorted; }());
    QCOMPARE(marv::test::entriesOf(*window), listedBefore);

    // Its own button then does what the rows said, and the window stays
    // open on the folder as the batch left it.
    marv::test::BoxCounter counter;
    withPreview(*window, [&](marv::PreviewDialog& dialog) {
        QCOMPARE(rowsOf(*dialog.model()), rows);
        QVERIFY(dialog.runButton()->isEnabled());
        QTest::mouseClick(dialog.runButton(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QTRY_VERIFY(dialog.outcomeKnown());
        Names listedNow;
        for (const Row& row : rowsOf(*dialog.model()))
            listedNow.push_back(row.listed);
        QCOMPARE(listedNow, marv::test::entriesOf(*window));
    });
    QCOMPARE(counter.take(), boxes);
    QCOMPARE(dir.filesOnDisk(), onDiskAfter);

    // The undo brings back exactly the tree before the batch.
    QVERIFY(window->UndoRename1->isEnabled());
    undoThroughTheMenu(*window);
    // One box says how many files have their names back: all the batch renamed.
    const QStringList undoBoxes = counter.take();
    QCOMPARE(undoBoxes.size(), 1);
    const QRegularExpressionMatch undone
        = QRegularExpression(QStringLiteral("^Put back the names of (\\d+) of (\\d+) renamed files\\.$")).match(undoBoxes[0]);
    QVERIFY2(undone.hasMatch(), qPrintable(undoBoxes[0]));
    QCOMPARE(undone.captured(1), undone.captured(2));
    Names original = files;
    std::sort(original.begin(), original.end());
    QCOMPARE(dir.filesOnDisk(), original);
    QCOMPARE(marv::test::entriesOf(*window), listedBefore);
    QVERIFY(!window->UndoRename1->isEnabled());
}

void PreviewUndoTest::previewShowsNamesEscapedAndHidesThoseThatStay()
{
    ScratchDirectory dir;
    const std::string bidi = "x\xe2\x80\xae" "txt.sh"; // U+202E turns the rest around on screen
    dir.addFiles({"\xff" "a", bidi, "keep", std::string(200, 'l') + "a"});
    auto window = marv::test::openMainWindow();
    setInputs(*window, "*", "a", "b");
    withPreview(*window, [&](marv::PreviewDialog& dialog) {
        const marv::PreviewModel& model = *dialog.model();
        QCOMPARE(model.rowCount(), 4);
        for (int row = 0; row < model.rowCount(); ++row) {
            const marv::PlannedStep step = model.stepAt(row);
            const QString shown = model.data(model.index(row, 0), Qt::DisplayRole).toString();
            QCOMPARE(shown, QString::fromStdString(marv::escapeForDisplay(step.listedName)));
            QVERIFY(!model.data(model.index(row, 0), Qt::ToolTipRole).toString().isEmpty());
        }
        const QString invalid = model.data(model.index(3, 0), Qt::DisplayRole).toString();
        QVERIFY2(invalid.contains(QStringLiteral("\\xff")), qPrintable(invalid));
        const QString turned = model.data(model.index(3 - 1, 0), Qt::DisplayRole).toString();
        QVERIFY2(!turned.contains(QChar(0x202e)), qPrintable(turned));
        // Names that stay are greyed; hiding them keeps the others in order.
        QVERIFY(model.data(model.index(0, 0), Qt::ForegroundRole).isValid()); // "keep"
        dialog.hideStaying()->click();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.stepAt(0).listedName, std::string(200, 'l') + "a");
        QCOMPARE(model.stepAt(1).listedName, std::string("\xff" "a"));
        dialog.hideStaying()->click();
        QCOMPARE(model.rowCount(), 4);
        // Long names are cut in the middle, where camera names differ.
        QCOMPARE(dialog.table()->textElideMode(), Qt::ElideMiddle);
    });
}

void PreviewUndoTest::closeChangesNothingAndTheButtonFollowsTheWindow()
{
    ScratchDirectory dir;
    dir.addFiles({"a1", "a2"});
    auto window = marv::test::openMainWindow();
    setInputs(*window, "*", "", "b");
    QVERIFY(!window->BitBtn1->isEnabled());
    withPreview(*window, [&](marv::PreviewDialog& dialog) {
        QVERIFY(!dialog.runButton()->isEnabled());
        // It follows the window's button whenever that changes.
        window->BitBtn1->setEnabled(true);
        QVERIFY(dialog.runButton()->isEnabled());
        window->BitBtn1->setEnabled(false);
        QVERIFY(!dialog.runButton()->isEnabled());
        QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    });
    QCOMPARE(dir.filesOnDisk(), (Names{"a1", "a2"}));
    QCOMPARE(marv::test::entriesOf(*window), (Names{"a1", "a2"}));
    QCOMPARE(window->search->text(), QString());
    QCOMPARE(window->replace->text(), QStringLiteral("b"));
    QVERIFY(!window->UndoRename1->isEnabled());

    // A batch that renames nothing leaves nothing to undo.
    window->search->setText(QStringLiteral("zzz"));
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QVERIFY(!window->UndoRename1->isEnabled());
}

void PreviewUndoTest::undoStopsAtAnOldNameTakenMeanwhile()
{
    ScratchDirectory dir;
    dir.addFiles({"a1", "a2", "a3"});
    auto window = marv::test::openMainWindow();
    setInputs(*window, "*", "a", "b");
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QCOMPARE(dir.filesOnDisk(), (Names{"b1", "b2", "b3"}));

    // Another file takes "a1" meanwhile: the undo puts b3 and b2 back, then
    // stops at b1 with the usual box, and the newcomer keeps its name.
    dir.file("a1", 0644, "newcomer");
    marv::test::BoxCounter counter;
    undoThroughTheMenu(*window);
    QCOMPARE(counter.take(), QStringList{"I/O error 183."});
    // Which file, why, and how far the undo got, under "Show Details...".
    const QStringList details = counter.takeDetails().value(0).split(u'\n');
    QCOMPARE(details.mid(0, 2), (QStringList{"File: b1", "Name to put back: a1"}));
    QVERIFY2(details.contains(QStringLiteral(
                 "Reason: A file named 'a1' is already in this folder: putting the name back would replace it.")),
             qPrintable(details.join(u'\n')));
    QCOMPARE(details.last(), QStringLiteral("Put back the names of 2 of 3 renamed files; the others keep their new names."));
    QCOMPARE(dir.filesOnDisk(), (Names{"a1", "a2", "a3", "b1"}));
    QCOMPARE(contentOf(dir / "a1"), std::string("newcomer"));
    QCOMPARE(marv::test::entriesOf(*window), (Names{"a1", "a2", "a3", "b1"}));

    // Once the obstacle is gone, the rest can be undone.
    QVERIFY(window->UndoRename1->isEnabled());
    QCOMPARE(::unlink("a1"), 0);
    undoThroughTheMenu(*window);
    QCOMPARE(counter.take(), QStringList{"Put back the names of 1 of 1 renamed files."});
    QCOMPARE(dir.filesOnDisk(), (Names{"a1", "a2", "a3"}));
    QCOMPARE(contentOf(dir / "a1"), std::string());
    QVERIFY(!window->UndoRename1->isEnabled());
}

void PreviewUndoTest::ctrlZInAFieldStillUndoesText()
{
    ScratchDirectory dir;
    dir.addFiles({"a1"});
    auto window = marv::test::openMainWindow();
    QTest::keyClicks(window->search, QStringLiteral("a"));
    QTest::keyClicks(window->replace, QStringLiteral("b"));
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QCOMPARE(dir.filesOnDisk(), Names{"b1"});
    QVERIFY(window->UndoRename1->isEnabled());

    // setText() starts the field's own undo history afresh, so the one step
    // to undo is the typing that follows.
    window->search->setText(QStringLiteral("a"));
    window->search->setFocus(Qt::OtherFocusReason);
    window->search->end(false);
    QTest::keyClicks(window->search, QStringLiteral("xy"));
    QCOMPARE(window->search->text(), QStringLiteral("axy"));
    QTest::keyClick(window->search, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window->search->text(), QStringLiteral("a"));
    // The batch is still on disk and still undoable.
    QCOMPARE(dir.filesOnDisk(), Names{"b1"});
    QVERIFY(window->UndoRename1->isEnabled());
}

// Typed key by key into the main window while the preview is open: after
// each change the rows in view have their new names at once; once the
// outcome is known, the window's own button does what the rows say (the
// renames up to the stop, the stop's box), whatever the tree.
void PreviewUndoTest::typedWithThePreviewOpenTheRowsAreWhatTheBatchDoes_data()
{
    QTest::addColumn<Names>("files");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("lowerCase");

    QTest::newRow("every name renamed") << Names{"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"} << "*.JPG" << "IMG_" << "img-"
                                        << false;
    QTest::newRow("a taken name stops it, a later one would meet another")
        << Names{"a1", "a2", "a3", "a4", "x2", "x4"} << "a*" << "a" << "x" << false;
    QTest::newRow("a chain in list order, one that stays")
        << Names{"axxz", "axz", "b"} << "*" << "xz" << "xxz" << false;
    QTest::newRow("to a hidden name, and lower case")
        << Names{"_A1", "B2", "c3"} << "*" << "_" << "." << true;
    QTest::newRow("a slash in the new name is refused")
        << Names{"p1", "p2"} << "*" << "1" << "/" << false;
    QTest::newRow("a mask that lists one name twice")
        << Names{"d.txt", "e.txt"} << "*.txt;d*" << "d" << "f" << false;
}

void PreviewUndoTest::typedWithThePreviewOpenTheRowsAreWhatTheBatchDoes()
{
    QFETCH(Names, files);
    QFETCH(QString, mask);
    QFETCH(QString, searchText);
    QFETCH(QString, replacement);
    QFETCH(bool, lowerCase);

    ScratchDirectory dir;
    dir.addFiles(files);
    auto window = marv::test::openMainWindow();
    window->Preview1->trigger();
    marv::PreviewDialog* preview = window->findChild<marv::PreviewDialog*>();
    QVERIFY(preview != nullptr && preview->isVisible());
    const marv::PreviewModel& model = *preview->model();

    window->filter->selectAll();
    QTest::keyClicks(window->filter, mask);
    QTRY_VERIFY(preview->outcomeKnown());
    QCOMPARE(model.rowCount(), int(marv::test::entriesOf(*window).size()));
    const auto typeInto = [&](QLineEdit* field, const QString& text) {
        for (const QChar typed : text) {
            QTest::keyClicks(field, QString(typed));
            // The rows follow the keystroke before any plan: their new names
            // are the batch's for the fields as they stand.
            const marv::RenameRequest request{window->search->text().toStdString(),
                                              window->replace->text().toStdString(),
                                              window->lcase->isChecked() ? marv::LowerCase::On : marv::LowerCase::Off};
            QVERIFY(!preview->outcomeKnown());
            for (int row = 0; row < model.rowCount(); ++row) {
                const marv::PlannedStep step = model.stepAt(row);
                QCOMPARE(step.newName, marv::newNameFor(step.listedName, request));
            }
        }
    };
    if (lowerCase)
        QTest::mouseClick(window->lcase, Qt::LeftButton);
    typeInto(window->search, searchText);
    typeInto(window->replace, replacement);
    QTRY_VERIFY(preview->outcomeKnown());

    // What the rows say the batch does: the renames up to the stop, in order.
    std::vector<std::string> expected = files;
    QStringList boxes;
    for (int row = 0; row < model.rowCount(); ++row) {
        const marv::PlannedStep step = model.stepAt(row);
        if (step.outcome == marv::PlannedOutcome::Renamed || step.outcome == marv::PlannedOutcome::BecomesHidden)
            std::replace(expected.begin(), expected.end(), step.listedName, step.newName);
        if (step.outcome == marv::PlannedOutcome::StopsHere)
            boxes << QString::fromStdString(marv::displayText(marv::ioErrorText(step.result.code)));
    }
    std::sort(expected.begin(), expected.end());
    marv::test::BoxCounter counter;
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QCOMPARE(counter.take(), boxes);
    QCOMPARE(dir.filesOnDisk(), expected);
    // The preview then shows the folder as the batch left it.
    QTRY_VERIFY(preview->outcomeKnown());
    Names listedNow;
    for (int row = 0; row < model.rowCount(); ++row)
        listedNow.push_back(model.stepAt(row).listedName);
    QCOMPARE(listedNow, marv::test::entriesOf(*window));
}

void PreviewUndoTest::rowsAfterTheStopSayWhatTheyWouldMeet()
{
    ScratchDirectory dir;
    // a3 stops at x3; a5 would meet x5 as well; a4 would work; b6 stays.
    dir.addFiles({"a1", "a3", "a4", "a5", "b6", "x3", "x5"});
    auto window = marv::test::openMainWindow();
    setInputs(*window, "a*;b*", "a", "x");
    withPreview(*window, [&](marv::PreviewDialog& dialog) {
        const marv::PreviewModel& model = *dialog.model();
        const Rows rows = rowsOf(model);
        QCOMPARE(rows.size(), std::size_t(5));
        QCOMPARE(rows[1].outcome, QStringLiteral("stops here: \"I/O error 183.\""));
        QCOMPARE(rows[2].outcome, QStringLiteral("not reached"));
        QVERIFY2(rows[3].outcome.startsWith(QStringLiteral("not reached, then would fail: \"I/O error 183.\"")),
                 qPrintable(rows[3].outcome));
        QVERIFY2(rows[3].outcome.contains(QStringLiteral("x5")), qPrintable(rows[3].outcome));
        QCOMPARE(rows[4].outcome, QStringLiteral("not reached"));
        QVERIFY2(dialog.summary()->text().endsWith(QStringLiteral("Not reached: 3. Of those, would fail too: 1.")),
                 qPrintable(dialog.summary()->text()));
        // The stop's message is whole, not cut by its column.
        const QString stopText = model.data(model.index(1, marv::PreviewModel::OutcomeColumn), Qt::DisplayRole).toString();
        QFont bold = dialog.table()->font();
        bold.setBold(true);
        QVERIFY(dialog.table()->columnWidth(marv::PreviewModel::OutcomeColumn)
                > QFontMetrics(bold).horizontalAdvance(stopText));

        // Hiding the names that stay hides b6, which stays after the stop too.
        dialog.hideStaying()->click();
        Names shown;
        for (const Row& row : rowsOf(model))
            shown.push_back(row.listed);
        QCOMPARE(shown, (Names{"a1", "a3", "a4", "a5"}));
        // Typing keeps the rows hidden until the next outcome says which.
        QTest::keyClicks(window->replace, QStringLiteral("y"));
        QCOMPARE(model.rowCount(), 4);
        QTRY_VERIFY(dialog.outcomeKnown());
        QCOMPARE(rowsOf(model)[1].outcome, QStringLiteral("renamed"));
    });
}

void PreviewUndoTest::screenReaderHearsTheOutcomeOnceItIsKnown()
{
    ScratchDirectory dir;
    dir.addFiles({"a1", "a2"});
    auto window = marv::test::openMainWindow();
    setInputs(*window, "*", "a", "b");
    withPreview(*window, [&](marv::PreviewDialog& dialog) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(dialog.table());
        QVERIFY(table != nullptr);
        QVERIFY(!table->text(QAccessible::Name).isEmpty());
        QAccessibleInterface* summary = QAccessible::queryAccessibleInterface(dialog.summary());
        QVERIFY(summary != nullptr);
        const QString fixedName = summary->text(QAccessible::Name);
        QVERIFY(!fixedName.isEmpty());
        QCOMPARE(summary->text(QAccessible::Description), dialog.summary()->text());
        const QString before = summary->text(QAccessible::Description);

        // Keystrokes: the text says the outcome is not known yet; what a
        // screen reader is told stays until the next outcome is known.
        QTest::keyClicks(window->replace, QStringLiteral("cd"));
        QCOMPARE(dialog.summary()->text(), QStringLiteral("Outcome not known yet."));
        QCOMPARE(summary->text(QAccessible::Name), fixedName);
        QCOMPARE(summary->text(QAccessible::Description), before);
        QCOMPARE(dialog.model()->data(dialog.model()->index(0, marv::PreviewModel::OutcomeColumn), Qt::DisplayRole)
                     .toString(),
                 QStringLiteral("not known yet"));
        QTRY_VERIFY(dialog.outcomeKnown());
        QCOMPARE(summary->text(QAccessible::Description), dialog.summary()->text());
        QCOMPARE(summary->text(QAccessible::Name), fixedName);
    });
}

void PreviewUndoTest::optionsPanelSitsAboveTheRows()
{
    ScratchDirectory dir;
    dir.addFiles({"a1"});
    auto window = marv::test::openMainWindow();
    window->Preview1->trigger();
    marv::PreviewDialog* preview = window->findChild<marv::PreviewDialog*>();
    QVERIFY(preview != nullptr);
    // The rename rules' options, above the rows.
    auto* options = qobject_cast<RenameOptionsPanel*>(preview->optionsPanel());
    QVERIFY(options != nullptr);
    QTRY_VERIFY(options->isVisible());
    QCOMPARE(options->parentWidget(), preview);
    QTRY_VERIFY(preview->table()->geometry().top() >= options->geometry().bottom());
    // Another panel takes its place.
    auto* panel = new QLabel(QStringLiteral("options"));
    panel->setMinimumHeight(40);
    preview->setOptionsPanel(panel);
    QTRY_VERIFY(panel->isVisible());
    QTRY_VERIFY(preview->table()->geometry().top() >= panel->geometry().bottom());
    QCOMPARE(panel->parentWidget(), preview);
    // Choosing the menu item again shows the same window.
    preview->hide();
    window->Preview1->trigger();
    QCOMPARE(window->findChildren<marv::PreviewDialog*>().size(), 1);
}

// Options chosen in the preview rule its rows and the batch of either
// button; once it is closed, the window does what it always did.
void PreviewUndoTest::rulesChosenInThePreviewRuleBothButtonsUntilItCloses()
{
    ScratchDirectory dir;
    dir.addFiles({"IMG_7.JPG", "IMG_8.JPG", "IMG_9.JPG", "notes.txt"});
    auto window = marv::test::openMainWindow();
    window->Preview1->trigger();
    marv::PreviewDialog* preview = window->findChild<marv::PreviewDialog*>();
    QVERIFY(preview != nullptr && preview->isVisible());
    auto* options = qobject_cast<RenameOptionsPanel*>(preview->optionsPanel());
    QVERIFY(options != nullptr);

    window->filter->selectAll();
    QTest::keyClicks(window->filter, QStringLiteral("*.JPG"));
    QTest::mouseClick(options->expressionBox(), Qt::LeftButton);
    QTest::mouseClick(options->numberingBox(), Qt::LeftButton);
    options->startBox()->setValue(10);
    options->caseBox()->setCurrentIndex(1); // lower case
    QTest::keyClicks(window->search, QStringLiteral("IMG_\\d"));
    QTest::keyClicks(window->replace, QStringLiteral("Trip-##"));
    QTRY_VERIFY(preview->outcomeKnown());
    QStringList shown;
    for (int row = 0; row < preview->model()->rowCount(); ++row)
        shown << QString::fromStdString(preview->model()->stepAt(row).newName);
    QCOMPARE(shown, (QStringList{"trip-10.jpg", "trip-11.jpg", "trip-12.jpg"}));
    QCOMPARE(preview->summary()->text().startsWith(QStringLiteral("Renamed: 3.")), true);

    // The preview's own button runs the batch shown.
    QTest::mouseClick(preview->runButton(), Qt::LeftButton);
    QCOMPARE(dir.filesOnDisk(), (Names{"notes.txt", "trip-10.jpg", "trip-11.jpg", "trip-12.jpg"}));

    // Closed, the options go back to the literal rule: the same texts are
    // then a search for "IMG_\d", which no name holds.
    QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
    QVERIFY(!preview->isVisible());
    QVERIFY(!options->anyChosen());
    dir.addFiles({"IMG_\\d.JPG"});
    window->filebox->reread();
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QCOMPARE(dir.filesOnDisk(),
             (Names{"Trip-##.JPG", "notes.txt", "trip-10.jpg", "trip-11.jpg", "trip-12.jpg"}));
}

// A search text RE2 does not take: its words in the preview, and neither
// button renames anything.
void PreviewUndoTest::anExpressionRe2RefusesRenamesNothing()
{
    ScratchDirectory dir;
    dir.addFiles({"a(1).txt", "b.txt"});
    auto window = marv::test::openMainWindow();
    window->Preview1->trigger();
    marv::PreviewDialog* preview = window->findChild<marv::PreviewDialog*>();
    QVERIFY(preview != nullptr);
    auto* options = qobject_cast<RenameOptionsPanel*>(preview->optionsPanel());
    QVERIFY(options != nullptr);
    QTest::mouseClick(options->expressionBox(), Qt::LeftButton);
    QTest::keyClicks(window->search, QStringLiteral("a("));
    QTest::keyClicks(window->replace, QStringLiteral("x"));
    QTRY_VERIFY(options->problemLine()->isVisible());
    QVERIFY(preview->summary()->text().contains(QStringLiteral("missing )")));
    QVERIFY(window->BitBtn1->isEnabled()); // the button follows the search text alone
    marv::test::BoxCounter counter;
    QTest::mouseClick(preview->runButton(), Qt::LeftButton);
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QCOMPARE(counter.take(), QStringList());
    QCOMPARE(dir.filesOnDisk(), (Names{"a(1).txt", "b.txt"}));
}

QTEST_MAIN(PreviewUndoTest)
#include "tst_ui_preview.moc"
