// File > Preview... and Edit > Undo Rename, driven through the real menu
// under the offscreen platform: the preview's rows against what the button
// then does, the undo against the tree before the batch, an undo that meets
// a file under an old name, and Ctrl+Z in a field still undoing its text.
#include "UiTestSupport.h"

#include "core/NameDisplay.h"
#include "ui/FileListBox.h"
#include "ui/PreviewDialog.h"
#include "ui/main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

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

// Chooses File > Preview... and runs `inside` on the dialog once it is up;
// the dialog is closed afterwards if `inside` left it open.
void withPreview(TForm1& window, const std::function<void(marv::PreviewDialog&)>& inside)
{
    QAction* preview = menuItem(window, QStringLiteral("&File"), QStringLiteral("&Preview..."));
    QVERIFY(preview != nullptr);
    bool ran = false;
    auto* watcher = new QTimer;
    watcher->setInterval(10);
    int ticks = 0;
    QObject::connect(watcher, &QTimer::timeout, [&, watcher]() mutable {
        auto* dialog = qobject_cast<marv::PreviewDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            if (++ticks > 500)
                watcher->stop();
            return;
        }
        watcher->stop();
        ran = true;
        const QPointer<marv::PreviewDialog> alive(dialog);
        inside(*dialog);
        if (alive && alive->isVisible())
            alive->reject();
    });
    watcher->start();
    preview->trigger();
    delete watcher;
    QVERIFY(ran);
}

Rows rowsOf(const marv::PreviewModel& model)
{
    Rows rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const marv::PlannedStep& step = model.stepAt(row);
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

    // Its own button then does what the rows said.
    marv::test::BoxCounter counter;
    bool closed = false;
    withPreview(*window, [&](marv::PreviewDialog& dialog) {
        QCOMPARE(rowsOf(*dialog.model()), rows);
        QVERIFY(dialog.runButton()->isEnabled());
        QTest::mouseClick(dialog.runButton(), Qt::LeftButton);
        closed = !dialog.isVisible();
    });
    QVERIFY(closed);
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
            const marv::PlannedStep& step = model.stepAt(row);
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

QTEST_MAIN(PreviewUndoTest)
#include "tst_ui_preview.moc"
