// The rename options panel on its own (offscreen): what each control puts in
// a request, the reset to the program's own rule, the error line of a bad
// expression, the mnemonics and the names a screen reader hears.
#include "ui/RenameOptionsPanel.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

class RenameOptionsPanelTest : public QObject {
    Q_OBJECT
private slots:
    void startsAtTheProgramsOwnRule();
    void controlsFillTheRequest();
    void resetGoesBackAndSaysSo();
    void badExpressionShowsRe2sWordsUntilFixed();
    void everyControlHasAMnemonicOrAName();
};

namespace {

marv::RenameRequest literal()
{
    return marv::RenameRequest("IMG_", "photo_", marv::LowerCase::On);
}

bool sameRequest(const marv::RenameRequest& a, const marv::RenameRequest& b)
{
    return a.search == b.search && a.replacement == b.replacement && a.lowerCase == b.lowerCase &&
           a.searchKind == b.searchKind && a.searchCase == b.searchCase && a.nameCase == b.nameCase &&
           a.numbering.counting == b.numbering.counting && a.numbering.start == b.numbering.start &&
           a.numbering.step == b.numbering.step && a.numbering.width == b.numbering.width;
}

} // namespace

void RenameOptionsPanelTest::startsAtTheProgramsOwnRule()
{
    RenameOptionsPanel panel;
    marv::RenameRequest request = literal();
    panel.applyTo(request);
    QVERIFY(sameRequest(request, literal()));
    QVERIFY(!panel.anyChosen());
    QVERIFY(!panel.startBox()->isEnabled());
    QVERIFY(panel.problemLine()->isHidden());
}

void RenameOptionsPanelTest::controlsFillTheRequest()
{
    RenameOptionsPanel panel;
    QSignalSpy changes(&panel, &RenameOptionsPanel::changed);
    panel.expressionBox()->setChecked(true);
    panel.ignoreCaseBox()->setChecked(true);
    panel.caseBox()->setCurrentIndex(3);
    panel.numberingBox()->setChecked(true);
    QVERIFY(panel.startBox()->isEnabled());
    panel.startBox()->setValue(-4);
    panel.stepBox()->setValue(10);
    panel.widthBox()->setValue(3);
    QCOMPARE(changes.count(), 7);

    marv::RenameRequest request = literal();
    panel.applyTo(request);
    marv::RenameRequest expected = literal();
    expected.searchKind = marv::SearchKind::Expression;
    expected.searchCase = marv::SearchCase::Ignored;
    expected.nameCase = marv::NameCase::Title;
    expected.numbering = {marv::Counting::On, -4, 10, 3};
    QVERIFY(sameRequest(request, expected));

    // Numbering off again: its values stay shown but are not in force.
    panel.numberingBox()->setChecked(false);
    panel.applyTo(request);
    QCOMPARE(request.numbering.counting, marv::Counting::Off);
    QVERIFY(!panel.widthBox()->isEnabled());
}

void RenameOptionsPanelTest::resetGoesBackAndSaysSo()
{
    RenameOptionsPanel panel;
    panel.expressionBox()->setChecked(true);
    panel.caseBox()->setCurrentIndex(2);
    panel.numberingBox()->setChecked(true);
    panel.widthBox()->setValue(5);
    marv::RenameRequest bad("(", "x");
    panel.applyTo(bad);
    QVERIFY(!panel.showProblemOf(bad));

    QSignalSpy changes(&panel, &RenameOptionsPanel::changed);
    panel.reset();
    QCOMPARE(changes.count(), 1); // once, not once per control
    QVERIFY(!panel.anyChosen());
    QVERIFY(panel.problemLine()->isHidden());
    QCOMPARE(panel.widthBox()->value(), 1);
    marv::RenameRequest request = literal();
    request.nameCase = marv::NameCase::Upper; // whatever was there before
    panel.applyTo(request);
    QVERIFY(sameRequest(request, literal()));
}

void RenameOptionsPanelTest::badExpressionShowsRe2sWordsUntilFixed()
{
    RenameOptionsPanel panel;
    panel.show();
    panel.expressionBox()->setChecked(true);
    struct Row {
        const char* search;
        const char* replacement;
        const char* words; // nullptr: fine
    };
    const Row rows[] = {
        {"(a", "x", "missing )"},
        {"(a)", "\\2", "requests 2 matches"},
        {"(a)", "\\1", nullptr},
    };
    for (const Row& row : rows) {
        marv::RenameRequest request(row.search, row.replacement);
        panel.applyTo(request);
        const bool fine = panel.showProblemOf(request);
        QCOMPARE(fine, row.words == nullptr);
        QCOMPARE(panel.problemLine()->isVisible(), !fine);
        if (!fine)
            QVERIFY2(panel.problemLine()->text().contains(QLatin1String(row.words)),
                     qPrintable(panel.problemLine()->text()));
    }
    // The same text as a literal search is no expression, and fine.
    panel.expressionBox()->setChecked(false);
    marv::RenameRequest request("(a", "x");
    panel.applyTo(request);
    QVERIFY(panel.showProblemOf(request));
    QVERIFY(panel.problemLine()->isHidden());
}

void RenameOptionsPanelTest::everyControlHasAMnemonicOrAName()
{
    RenameOptionsPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Alt + the mnemonic reaches each control (a label's goes to its buddy).
    struct Key {
        Qt::Key key;
        QWidget* control;
    };
    const Key keys[] = {
        {Qt::Key_X, panel.expressionBox()}, {Qt::Key_G, panel.ignoreCaseBox()}, {Qt::Key_C, panel.caseBox()},
        {Qt::Key_N, panel.numberingBox()},
    };
    for (const Key& key : keys) {
        QTest::keyClick(&panel, key.key, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), key.control);
    }
    panel.numberingBox()->setChecked(true);
    const Key counterKeys[] = {{Qt::Key_F, panel.startBox()}, {Qt::Key_T, panel.stepBox()},
                               {Qt::Key_D, panel.widthBox()}};
    for (const Key& key : counterKeys) {
        QTest::keyClick(&panel, key.key, Qt::AltModifier);
        QVERIFY(key.control->hasFocus() || key.control->isAncestorOf(QApplication::focusWidget()));
    }
    for (QWidget* control : std::initializer_list<QWidget*>{panel.expressionBox(), panel.ignoreCaseBox(),
                                                            panel.caseBox(), panel.numberingBox(), panel.startBox(),
                                                            panel.stepBox(), panel.widthBox(), panel.problemLine()}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible != nullptr);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), control->metaObject()->className());
    }
}

QTEST_MAIN(RenameOptionsPanelTest)
#include "tst_ui_rename_options.moc"
