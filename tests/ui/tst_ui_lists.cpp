// The two list controls under the offscreen platform: their models keep Qt's
// contract while the lists re-read and move (no view ever sees new rows
// before the reset has begun), every name is shown escaped and whole in its
// tooltip while the disk keeps its bytes, and a folder that can be entered
// but not read is reported once.
#include "UiTestSupport.h"

#include "batch/StepLog.h"
#include "ui/DirectoryListBox.h"
#include "ui/FileListBox.h"
#include "ui/main.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTextDocument>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using marv::test::BoxCounter;
using marv::test::rowOf;
using marv::test::ScratchDirectory;
using marv::test::typeInto;
using Names = std::vector<std::string>;

namespace {

// Checks, at every beginning of a reset, that the model still shows exactly
// the rows it showed at the end of the last one: a model whose data changed
// before beginResetModel() fails here, whatever its data() guards.
class StaleRowsProbe {
public:
    explicit StaleRowsProbe(const QAbstractItemModel& model) : m_model(model), m_shown(rows())
    {
        QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [this] {
            if (rows() != m_shown)
                m_faults << QStringLiteral("rows %1 at the start of a reset, %2 shown before")
                                .arg(rows().join(u'|'), m_shown.join(u'|'));
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] {
            m_shown = rows();
            ++m_resets;
        });
    }

    QStringList faults() const { return m_faults; }
    int resets() const { return m_resets; }

private:
    QStringList rows() const
    {
        QStringList shown;
        for (int row = 0; row < m_model.rowCount(); ++row)
            shown << m_model.index(row, 0).data().toString();
        return shown;
    }

    const QAbstractItemModel& m_model;
    QStringList m_shown;
    QStringList m_faults;
    int m_resets = 0;
};

void doubleClickRow(marv::DirectoryListBox& dirbox, int row)
{
    const QPoint at = dirbox.visualRect(dirbox.model()->index(row, 0)).center();
    QTest::mouseDClick(dirbox.viewport(), Qt::LeftButton, {}, at);
}

// The tooltip as a person reads it: the rich text's plain characters, the
// lines it is broken into put together again (a name's own line breaks show
// as escapes, so no break of the tooltip can be one of them).
QString readTooltip(const QVariant& tooltip)
{
    QTextDocument document;
    document.setHtml(tooltip.toString());
    QString text = document.toPlainText();
    text.remove(u'\n');
    text.remove(QChar::LineSeparator);
    return text;
}

// The tooltip label Qt shows for a row of `view`, after a hover there.
QLabel* hoverTooltip(QAbstractItemView& view, int row)
{
    const QPoint at = view.visualRect(view.model()->index(row, 0)).center();
    QHelpEvent hover(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &hover);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    return nullptr;
}

} // namespace

class ListsTest : public QObject {
    Q_OBJECT
private slots:
    void modelsKeepTheirRowsUntilTheResetBegins();
    void namesShowEscapedAndWholeInTheirTooltips();
    void folderRowsShowEscapedWithTheirPathAsTooltip();
    void unreadableFolderIsReportedOnce();
    void folderListedFirstHasWhatAKillLeftPutRight();
};

void ListsTest::modelsKeepTheirRowsUntilTheResetBegins()
{
    ScratchDirectory dir;
    dir.addFiles({"a.txt", "b.doc", "c.txt", "sub/inner.txt", "sub/deeper/x"});
    auto window = marv::test::openMainWindow();
    QAbstractItemModelTester fileTester(window->filebox->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester dirTester(window->dirbox->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const StaleRowsProbe files(*window->filebox->model());
    const StaleRowsProbe folders(*window->dirbox->model());

    // Re-reads that shrink, grow and empty the list, through the filter.
    for (const char* mask : {"*.txt", "*.*", "", "*.doc;*.txt"})
        window->filter->setText(QString::fromLatin1(mask));
    // Moves that rebuild the folder rows, the file list following.
    doubleClickRow(*window->dirbox, rowOf(*window->dirbox, "sub"));
    QCOMPARE(window->dirbox->directory(), dir.path() + "/sub");
    doubleClickRow(*window->dirbox, rowOf(*window->dirbox, "deeper"));
    doubleClickRow(*window->dirbox, window->dirbox->list().currentRow() - 2);
    QCOMPARE(window->dirbox->directory(), dir.path());
    // A run, which re-reads after renaming.
    window->search->setText(QStringLiteral("."));
    window->replace->setText(QStringLiteral("_"));
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    QCOMPARE(marv::test::entriesOf(*window), Names{});

    QCOMPARE(files.faults(), QStringList{});
    QCOMPARE(folders.faults(), QStringList{});
    QVERIFY(files.resets() >= 7);
    QCOMPARE(folders.resets(), 3);
}

void ListsTest::namesShowEscapedAndWholeInTheirTooltips()
{
    const std::string longName = std::string(240, 'n') + ".jpg";
    struct Case {
        std::string onDisk;
        QString shown;
    };
    const Case cases[] = {
        {"caf\xe8.txt", QStringLiteral("caf\\xe8.txt")},
        {"caf\xe9.txt", QStringLiteral("caf\\xe9.txt")},
        {"caf\\xe9.txt", QStringLiteral("caf\\\\xe9.txt")}, // the escape's own spelling stays apart
        {"caf\xc3\xa9.txt", QString::fromUtf8("caf\xc3\xa9.txt")}, // valid UTF-8 shows as itself
        {"new\nline", QStringLiteral("new\\nline")},
        {"tab\there", QStringLiteral("tab\\there")},
        {"bell\x07", QStringLiteral("bell\\x07")},
        {"\xe2\x80\xaegpj.sh", QStringLiteral("\\u202egpj.sh")},        // right-to-left override
        {"line\xe2\x80\xa8sep", QStringLiteral("line\\u2028sep")},      // line separator
        {"zero\xe2\x80\x8bwidth", QStringLiteral("zero\\u200bwidth")},  // zero-width space
        {"zero\xe2\x80\x8dwidth", QStringLiteral("zero\\u200dwidth")},  // zero-width joiner
        {"no\xc2\xa0" "break", QStringLiteral("no\\u00a0break")},        // no-break space, not a blank
        {"tag\xf3\xa0\x81\x81", QStringLiteral("tag\\U000e0041")},     // tag A, past U+FFFF
        {"zerowidth", QStringLiteral("zerowidth")},
        {"<b>x&amp;y.txt", QStringLiteral("<b>x&amp;y.txt")},
        {"two  blanks", QStringLiteral("two  blanks")},
        {longName, QString::fromStdString(longName)},
    };
    ScratchDirectory dir;
    for (const Case& c : cases)
        dir.addFiles({c.onDisk});
    auto window = marv::test::openMainWindow();
    const QAbstractItemModel& model = *window->filebox->model();

    QSet<QString> seen;
    for (const Case& c : cases) {
        const auto entries = marv::test::entriesOf(*window);
        const auto found = std::find(entries.begin(), entries.end(), c.onDisk);
        QVERIFY2(found != entries.end(), qPrintable(c.shown));
        const QModelIndex index = model.index(int(found - entries.begin()), 0);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), c.shown);
        QCOMPARE(readTooltip(index.data(Qt::ToolTipRole)), c.shown);
        seen.insert(c.shown);
    }
    QCOMPARE(seen.size(), int(std::size(cases))); // no two names look alike

    // The tooltip Qt shows is the whole name, wrapped to stay on the screen.
    const auto entries = marv::test::entriesOf(*window);
    const int longRow = int(std::find(entries.begin(), entries.end(), longName) - entries.begin());
    window->filebox->scrollTo(model.index(longRow, 0));
    QLabel* tip = hoverTooltip(*window->filebox, longRow);
    QVERIFY(tip != nullptr);
    QCOMPARE(readTooltip(tip->text()), QString::fromStdString(longName));
    QVERIFY(tip->width() <= window->screen()->geometry().width());

    // The disk keeps the bytes: a run over the undecodable names renames them byte for byte.
    // "?" is one character: an undecodable byte, or a letter in UTF-8.
    window->filter->setText(QStringLiteral("caf?.txt"));
    QCOMPARE(marv::test::entriesOf(*window), (Names{"caf\xc3\xa9.txt", "caf\xe8.txt", "caf\xe9.txt"}));
    window->search->setText(QStringLiteral("caf"));
    window->replace->setText(QStringLiteral("cafe"));
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    const Names onDisk = dir.filesOnDisk();
    QVERIFY(std::find(onDisk.begin(), onDisk.end(), "cafe\xe8.txt") != onDisk.end());
    QVERIFY(std::find(onDisk.begin(), onDisk.end(), "cafe\xe9.txt") != onDisk.end());
}

void ListsTest::folderRowsShowEscapedWithTheirPathAsTooltip()
{
    ScratchDirectory dir;
    dir.addDirectory("d\xe9j\xe0");
    dir.addDirectory("two\nlines");
    auto window = marv::test::openMainWindow();
    const QAbstractItemModel& model = *window->dirbox->model();
    const struct {
        std::string name;
        QString shown;
    } cases[] = {{"d\xe9j\xe0", QStringLiteral("d\\xe9j\\xe0")}, {"two\nlines", QStringLiteral("two\\nlines")}};
    for (const auto& c : cases) {
        const int row = rowOf(*window->dirbox, c.name);
        QVERIFY(row >= 0);
        QCOMPARE(model.index(row, 0).data(Qt::DisplayRole).toString(), c.shown);
        QCOMPARE(readTooltip(model.index(row, 0).data(Qt::ToolTipRole)),
                 QString::fromStdString(dir.path()) + u'/' + c.shown);
    }
}

void ListsTest::unreadableFolderIsReportedOnce()
{
    if (marv::test::reranWithoutRoot())
        return;
    ScratchDirectory dir;
    dir.addFiles({"top.txt", "locked/a.txt", "locked/b.doc", "other/c.txt"});
    auto window = marv::test::openMainWindow();
    const std::string locked = dir.path() + "/locked";
    const std::string other = dir.path() + "/other";
    // May be entered, not read.
    QCOMPARE(::chmod(locked.c_str(), 0311), 0);
    QCOMPARE(::chmod(other.c_str(), 0311), 0);
    BoxCounter boxes;

    // Entering it: one box, an empty list.
    doubleClickRow(*window->dirbox, rowOf(*window->dirbox, "locked"));
    QCOMPARE(window->filebox->directory(), locked);
    QCOMPARE(boxes.take(), QStringList{"File access denied."});
    QCOMPARE(marv::test::entriesOf(*window), Names{});

    // Typing a filter keystroke by keystroke re-reads at every key: no more boxes.
    typeInto(window->filter, QStringLiteral("*.txt"));
    QCOMPARE(window->filebox->mask(), std::string("*.txt"));
    { const QStringList got = boxes.take(); QVERIFY2(got.isEmpty(), qPrintable(got.join(u";"))); }
    QCOMPARE(marv::test::entriesOf(*window), Names{});

    // Readable again: it lists.
    QCOMPARE(::chmod(locked.c_str(), 0711), 0);
    typeInto(window->filter, QStringLiteral("*.*"));
    QCOMPARE(boxes.take(), QStringList{});
    QCOMPARE(marv::test::entriesOf(*window), (Names{"a.txt", "b.doc"}));

    // Unreadable once more, after it had listed: reported again, once.
    QCOMPARE(::chmod(locked.c_str(), 0311), 0);
    typeInto(window->filter, QStringLiteral("*.doc"));
    QCOMPARE(boxes.take(), QStringList{"File access denied."});
    QCOMPARE(marv::test::entriesOf(*window), Names{});

    // Another unreadable folder is reported on its own.
    const int up = window->dirbox->list().currentRow() - 1;
    doubleClickRow(*window->dirbox, up);
    QCOMPARE(boxes.take(), QStringList{});
    QCOMPARE(window->filebox->directory(), dir.path());
    doubleClickRow(*window->dirbox, rowOf(*window->dirbox, "other"));
    QCOMPARE(window->filebox->directory(), other);
    QCOMPARE(boxes.take(), QStringList{"File access denied."});
    typeInto(window->filter, QStringLiteral("*"));
    QCOMPARE(boxes.take(), QStringList{});
}

// A batch killed between the two steps of the placeholder fallback left an
// empty file of its own under the new name, with its step log. The window
// that lists the folder removes it before the user sees it, says so, and
// lists what is really there.
void ListsTest::folderListedFirstHasWhatAKillLeftPutRight()
{
    ScratchDirectory dir;
    const marv::testsupport::ScratchDirectory state;
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.path()));
    const std::string logPath = marv::test::plantKilledCaseChange(state.path() + "/marvolettiskand");
    QVERIFY(!logPath.empty());

    marv::test::SeenBox box;
    std::unique_ptr<TForm1> window;
    marv::test::expectBox(box, [&] { window = marv::test::openMainWindow(); });
    QVERIFY(box.seen);
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.text, QStringLiteral("Renames that were interrupted in this folder have been put right."));
    QCOMPARE(dir.filesOnDisk(), Names{"IMG_1.JPG"});
    QCOMPARE(marv::test::entriesOf(*window), Names{"IMG_1.JPG"});
    QVERIFY(::access(logPath.c_str(), F_OK) != 0);
    window.reset();
    if (stateBefore.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateBefore);
}

QTEST_MAIN(ListsTest)
#include "tst_ui_lists.moc"
