// The file list's view (UniformRowListView) against the QListView it stands
// in for: the same model, delegate and size in both, and every answer the
// user can see compared, from the scroll bars and the keys to the pixels.
#include "ui/RowHeightDelegate.h"
#include "ui/UniformRowListView.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <array>

using marv::UniformRowListView;

namespace {

QStringList namesOf(int count, const QString& longName, int longRow)
{
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names << (i == longRow ? longName : QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
    return names;
}

// Two views side by side over one model, set up as the window sets up its file list.
struct SideBySide {
    QWidget host;
    QStringListModel model;
    marv::RowHeightDelegate delegate{13, 0, nullptr};
    QListView* reference = new QListView(&host);
    UniformRowListView* view = new UniformRowListView(&host);

    SideBySide(const QStringList& names, QSize size)
    {
        model.setStringList(names);
        int x = 0;
        for (QListView* each : both()) {
            each->setModel(&model);
            each->setUniformItemSizes(true);
            each->setSelectionMode(QAbstractItemView::SingleSelection);
            each->setEditTriggers(QAbstractItemView::NoEditTriggers);
            each->setItemDelegate(&delegate);
            // Focus would go to the first view alone and make its first row current.
            each->setFocusPolicy(Qt::NoFocus);
            each->setGeometry(x, 0, size.width(), size.height());
            x += size.width() + 10;
        }
        host.resize(x, size.height());
        host.show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    QModelIndex index(int row) const { return model.index(row, 0); }
    std::array<QListView*, 2> both() const { return {reference, view}; }
};

struct Bars {
    int minimum, maximum, page, step, value;
    bool visible;
    bool operator==(const Bars&) const = default;
};

Bars barsOf(const QScrollBar* bar)
{
    return {bar->minimum(), bar->maximum(), bar->pageStep(), bar->singleStep(), bar->value(), bar->isVisible()};
}

QString describe(const Bars& bars)
{
    return QStringLiteral("range %1..%2 page %3 step %4 value %5 %6")
        .arg(bars.minimum)
        .arg(bars.maximum)
        .arg(bars.page)
        .arg(bars.step)
        .arg(bars.value)
        .arg(bars.visible ? "shown" : "hidden");
}

// Where each view stands: the bars, the current and selected rows, the rows' places.
void compareViews(const SideBySide& pair, const char* where)
{
    const QString at = QString::fromLatin1(where);
    QVERIFY2(barsOf(pair.view->verticalScrollBar()) == barsOf(pair.reference->verticalScrollBar()),
             qPrintable(at + QStringLiteral(": vertical ") + describe(barsOf(pair.view->verticalScrollBar())) +
                        QStringLiteral(" against ") + describe(barsOf(pair.reference->verticalScrollBar()))));
    QVERIFY2(barsOf(pair.view->horizontalScrollBar()) == barsOf(pair.reference->horizontalScrollBar()),
             qPrintable(at + QStringLiteral(": horizontal ") + describe(barsOf(pair.view->horizontalScrollBar())) +
                        QStringLiteral(" against ") + describe(barsOf(pair.reference->horizontalScrollBar()))));
    QCOMPARE(pair.view->currentIndex().row(), pair.reference->currentIndex().row());
    QCOMPARE(pair.view->selectionModel()->selectedRows(), pair.reference->selectionModel()->selectedRows());
    QCOMPARE(pair.view->viewport()->size(), pair.reference->viewport()->size());
    const int rows = pair.model.rowCount();
    for (int row : {0, 1, rows / 2, rows - 2, rows - 1})
        if (row >= 0 && row < rows)
            QVERIFY2(pair.view->visualRect(pair.index(row)) == pair.reference->visualRect(pair.index(row)),
                     qPrintable(at + QStringLiteral(": row %1").arg(row)));
    // Every third pixel of the viewport and a margin around it.
    const QSize size = pair.view->viewport()->size();
    for (int y = -4; y < size.height() + 4; y += 3)
        for (int x = -4; x < size.width() + 4; x += 3)
            QVERIFY2(pair.view->indexAt({x, y}) == pair.reference->indexAt({x, y}),
                     qPrintable(at + QStringLiteral(": point %1,%2").arg(x).arg(y)));
}

QImage pixelsOf(QListView* view)
{
    return view->viewport()->grab().toImage();
}

const QString longName = QStringLiteral("a name much wider than the list it is shown in.txt");

} // namespace

class FileListViewTest : public QObject {
    Q_OBJECT
private slots:
    void answersAsQListView_data();
    void answersAsQListView();
    void keysMoveAsInQListView_data();
    void keysMoveAsInQListView();
    void scrollToPlacesRowsAsQListView();
    void clicksSelectAsInQListView();
    void resetWhileARowIsSelected();
};

void FileListViewTest::answersAsQListView_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("longRow"); // -1: none
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("scrollsAcross");
    QTest::addColumn<bool>("alternate"); // alternating row colours
    const QSize window(145, 193);
    QTest::newRow("empty") << 0 << -1 << window << false << false;
    QTest::newRow("one row") << 1 << -1 << window << false << false;
    QTest::newRow("fits") << 10 << -1 << window << false << false;
    QTest::newRow("exactly fills") << 14 << -1 << QSize(145, 13 * 14 + 4) << false << false;
    QTest::newRow("one row more than fits") << 15 << -1 << QSize(145, 13 * 14 + 4) << false << false;
    QTest::newRow("a few hundred") << 300 << -1 << window << false << false;
    // The last row is QListView's sample of the row size: a long name there
    // makes every row that wide and the list scroll sideways; elsewhere it
    // is cut off at the list's edge, whole in its tooltip.
    QTest::newRow("long last name") << 300 << 299 << window << true << false;
    QTest::newRow("long name elsewhere") << 300 << 150 << window << false << false;
    QTest::newRow("long only name") << 1 << 0 << window << true << false;
    QTest::newRow("lower than a row") << 300 << -1 << QSize(145, 12) << false << false;
    QTest::newRow("a row and a bit") << 300 << 299 << QSize(145, 20) << true << false;
    QTest::newRow("alternating colours") << 300 << -1 << window << false << true;
}

void FileListViewTest::answersAsQListView()
{
    QFETCH(int, rows);
    QFETCH(int, longRow);
    QFETCH(QSize, size);
    QFETCH(bool, scrollsAcross);
    QFETCH(bool, alternate);
    SideBySide pair(namesOf(rows, longName, longRow), size);
    for (QListView* each : pair.both())
        each->setAlternatingRowColors(alternate);
    SideBySide::settle();

    compareViews(pair, "shown");
    QCOMPARE(pair.view->horizontalScrollBar()->maximum() > 0, scrollsAcross);
    QCOMPARE(pixelsOf(pair.view), pixelsOf(pair.reference));

    // Scrolled to the far end both ways, with a row selected.
    for (QListView* each : pair.both()) {
        each->verticalScrollBar()->setValue(each->verticalScrollBar()->maximum());
        each->horizontalScrollBar()->setValue(each->horizontalScrollBar()->maximum());
        if (rows > 0)
            each->setCurrentIndex(pair.index(rows - 1));
    }
    SideBySide::settle();
    compareViews(pair, "scrolled to the end");
    QCOMPARE(pixelsOf(pair.view), pixelsOf(pair.reference));

    // Back by one step each way, as the bars' arrows move.
    for (QListView* each : pair.both()) {
        each->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        each->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    }
    SideBySide::settle();
    compareViews(pair, "one step back");
    QCOMPARE(pixelsOf(pair.view), pixelsOf(pair.reference));
}

void FileListViewTest::keysMoveAsInQListView_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("startRow"); // -1: no current row
    const struct {
        const char* name;
        int rows;
        int height;
    } lists[] = {{"300 rows", 300, 193}, {"300 rows, odd height", 300, 101}, {"10 rows", 10, 193},
                 {"300 rows, two rows high", 300, 30}};
    for (const auto& list : lists)
        for (int start : {-1, 0, 1, 7, 150, 290, list.rows - 1})
            if (start < list.rows)
                QTest::addRow("%s from %d", list.name, start) << list.rows << list.height << start;
}

// Every key the list answers, pressed from a start row: both views land on
// the same row with the same rows in view.
void FileListViewTest::keysMoveAsInQListView()
{
    QFETCH(int, rows);
    QFETCH(int, height);
    QFETCH(int, startRow);
    const struct {
        Qt::Key key;
        const char* name;
    } keys[] = {{Qt::Key_Down, "Down"},         {Qt::Key_Up, "Up"},          {Qt::Key_PageDown, "PageDown"},
                {Qt::Key_PageDown, "PageDown"}, {Qt::Key_PageUp, "PageUp"},  {Qt::Key_Left, "Left"},
                {Qt::Key_Right, "Right"},       {Qt::Key_End, "End"},        {Qt::Key_PageUp, "PageUp"},
                {Qt::Key_Down, "Down"},         {Qt::Key_Home, "Home"},      {Qt::Key_PageDown, "PageDown"},
                {Qt::Key_Up, "Up"},             {Qt::Key_PageUp, "PageUp"},  {Qt::Key_End, "End"},
                {Qt::Key_Down, "Down"},         {Qt::Key_PageDown, "PageDown"}};
    SideBySide pair(namesOf(rows, longName, -1), QSize(145, height));
    if (startRow >= 0)
        for (QListView* each : pair.both())
            each->setCurrentIndex(pair.index(startRow));
    SideBySide::settle();
    for (const auto& pressed : keys) {
        for (QListView* each : pair.both())
            QTest::keyClick(each, pressed.key);
        SideBySide::settle();
        compareViews(pair, pressed.name);
        if (QTest::currentTestFailed())
            return;
    }
}

void FileListViewTest::scrollToPlacesRowsAsQListView()
{
    SideBySide pair(namesOf(300, longName, -1), QSize(145, 193));
    const QAbstractItemView::ScrollHint hints[] = {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
                                                   QAbstractItemView::PositionAtBottom,
                                                   QAbstractItemView::PositionAtCenter};
    for (int row : {0, 3, 13, 14, 15, 100, 150, 160, 286, 290, 299, 5})
        for (QAbstractItemView::ScrollHint hint : hints) {
            for (QListView* each : pair.both())
                each->scrollTo(pair.index(row), hint);
            SideBySide::settle();
            compareViews(pair, qPrintable(QStringLiteral("row %1 hint %2").arg(row).arg(int(hint))));
            QCOMPARE(pixelsOf(pair.view), pixelsOf(pair.reference));
        }
}

void FileListViewTest::clicksSelectAsInQListView()
{
    SideBySide pair(namesOf(300, longName, 299), QSize(145, 193));
    for (QListView* each : pair.both())
        each->verticalScrollBar()->setValue(40);
    SideBySide::settle();
    const int width = pair.view->viewport()->width();
    const QPoint points[] = {{5, 5}, {width - 2, 12}, {5, 13}, {70, 100}, {5, 170}, {1, 0}};
    for (const QPoint& point : points) {
        for (QListView* each : pair.both())
            QTest::mouseClick(each->viewport(), Qt::LeftButton, {}, point);
        SideBySide::settle();
        compareViews(pair, qPrintable(QStringLiteral("click at %1,%2").arg(point.x()).arg(point.y())));
        QCOMPARE(pixelsOf(pair.view), pixelsOf(pair.reference));
    }
    QCOMPARE(pair.view->currentIndex().row(), 40);
    // A press dragged down in single selection moves the one selected row along.
    for (QListView* each : pair.both()) {
        QTest::mousePress(each->viewport(), Qt::LeftButton, {}, {5, 20});
        QTest::mouseMove(each->viewport(), {5, 60});
        QTest::mouseRelease(each->viewport(), Qt::LeftButton, {}, {5, 60});
    }
    SideBySide::settle();
    compareViews(pair, "drag");
    QCOMPARE(pair.view->selectionModel()->selectedRows().size(), 1);
}

// The window resets the model around every re-read; a reset that leaves
// fewer rows than the selected one must leave neither a stale selection nor
// a scroll position past the end.
void FileListViewTest::resetWhileARowIsSelected()
{
    SideBySide pair(namesOf(300, longName, -1), QSize(145, 193));
    for (QListView* each : pair.both()) {
        each->setCurrentIndex(pair.index(250));
        each->scrollTo(pair.index(250), QAbstractItemView::PositionAtTop);
    }
    SideBySide::settle();
    QCOMPARE(pair.view->verticalScrollBar()->value(), 250);

    pair.model.setStringList(namesOf(5, longName, 4)); // a reset
    // Asked before the layout ran, the view lays out first.
    QCOMPARE(pair.view->visualRect(pair.index(4)), pair.reference->visualRect(pair.index(4)));
    QCOMPARE(pair.view->indexAt({5, 5}), pair.index(0));
    SideBySide::settle();
    compareViews(pair, "after the reset");
    QVERIFY(!pair.view->currentIndex().isValid());
    QVERIFY(pair.view->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(pair.view->verticalScrollBar()->maximum(), 0);
    QCOMPARE(pixelsOf(pair.view), pixelsOf(pair.reference));

    // Growing again starts at the top.
    pair.model.setStringList(namesOf(300, longName, -1));
    SideBySide::settle();
    compareViews(pair, "grown again");
    QCOMPARE(pixelsOf(pair.view), pixelsOf(pair.reference));
    // With no current row the first key makes the first row current; End then goes to the end.
    for (Qt::Key key : {Qt::Key_End, Qt::Key_End}) {
        for (QListView* each : pair.both())
            QTest::keyClick(each, key);
        SideBySide::settle();
        compareViews(pair, "End after the reset");
    }
    QCOMPARE(pair.view->currentIndex().row(), 299);
}

QTEST_MAIN(FileListViewTest)
#include "tst_ui_file_list.moc"
