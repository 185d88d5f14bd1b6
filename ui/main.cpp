#include "ui/main.h"

#include "core/NameRewrite.h"
#include "core/NameRule.h"
#include "core/Exception.h"
#include "core/RenameRun.h"
#include "core/StopSignals.h"
#include "ui/ApplicationTitle.h"
#include "ui/CheckBoxStyle.h"
#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/ExceptionDisplay.h"
#include "ui/FileListBox.h"
#include "ui/FolderDrop.h"
#include "ui/InterruptedRenames.h"
#include "ui/LastBatch.h"
#include "ui/PreviewDialog.h"
#include "ui/RunProgress.h"
#include "ui/RunReport.h"
#include "ui/Translation.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowRequest.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

#include <cmath>
#include <limits>

TForm1* Form1 = nullptr;

namespace marv {

std::string aboutMessage()
{
    static const char* const lines[] = {
        "Marvolettiskand version 1.0",
        "Written by the Marvolettiskand developers",
        "Send your reactions and bug reports to the project's issue tracker",
        "The manual: man marvolettiskand",
        "",
        "Thanks to everyone who renames files in bulk and tells us how it went",
    };
    std::string text = lines[0];
    for (std::size_t i = 1; i < std::size(lines); ++i)
        text += std::string("\r\n") + lines[i];
    return text;
}

} // namespace marv

namespace {

QFont windowFont()
{
    // DejaVu Sans 8 pt has the metrics the layout is drawn for: 11 px
    // characters, text 13 px high at 96 dots per inch.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Positions and sizes in design pixels, scaled by the actual text height.
class Layout {
public:
    explicit Layout(const QFont& font)
        : m_scale(double(QFontMetrics(font).height()) / marv::kDesignTextHeight)
    {
    }
    int px(int design) const { return int(std::lround(design * m_scale)); }
    QRect rect(const QRect& design) const
    {
        return QRect(px(design.x()), px(design.y()), px(design.width()), px(design.height()));
    }

private:
    double m_scale;
};

// How a control takes its design rectangle: a label sizes itself to its
// caption and takes only the position.
enum class Sizing { AsDrawn, ToCaption };

struct Placement {
    QWidget* control;
    QRect design;
    Sizing sizing;
};

void placeControls(const TForm1& form, const Layout& layout)
{
    const Placement table[] = {
        {form.Label3, {208, 16, 22, 13}, Sizing::ToCaption},
        {form.Label1, {208, 64, 49, 13}, Sizing::ToCaption},
        {form.Label2, {208, 112, 62, 13}, Sizing::ToCaption},
        {form.drivebox, {8, 8, 185, 19}, Sizing::AsDrawn},
        {form.filebox, {344, 32, 145, 193}, Sizing::AsDrawn},
        {form.dirbox, {8, 32, 185, 193}, Sizing::AsDrawn},
        {form.BitBtn1, {208, 192, 121, 33}, Sizing::AsDrawn},
        {form.search, {208, 80, 122, 21}, Sizing::AsDrawn},
        {form.replace, {208, 128, 122, 21}, Sizing::AsDrawn},
        {form.filter, {208, 32, 122, 21}, Sizing::AsDrawn},
        {form.lcase, {208, 160, 137, 17}, Sizing::AsDrawn},
    };
    for (const Placement& placed : table) {
        if (placed.sizing == Sizing::ToCaption) {
            placed.control->adjustSize();
            placed.control->move(layout.px(placed.design.x()), layout.px(placed.design.y()));
        } else {
            placed.control->setGeometry(layout.rect(placed.design));
        }
    }
    form.filebox->setItemHeight(layout.px(13));
    form.dirbox->setItemHeight(layout.px(16));
}

QLabel* makeLabel(QWidget* parent, const char* text)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* makeField(QWidget* parent, const QString& text = {})
{
    auto* field = new QLineEdit(text, parent);
    field->setMaxLength(std::numeric_limits<int>::max());
    return field;
}

// In the order of declaration, on the page that scrolls.
void createControls(TForm1& form, QWidget* page)
{
    form.drivebox = new marv::DriveComboBox(page);
    form.filebox = new marv::FileListBox(page);
    form.dirbox = new marv::DirectoryListBox(page);
    form.BitBtn1 = new QPushButton(QStringLiteral("Search and Replace"), page);
    form.BitBtn1->setAutoDefault(false);
    form.BitBtn1->setDefault(false);
    form.BitBtn1->setEnabled(false);
    form.search = makeField(page);
    form.replace = makeField(page);
    form.Label1 = makeLabel(page, "Search for");
    form.Label2 = makeLabel(page, "Replace with");
    form.filter = makeField(page, QStringLiteral("*.*"));
    form.Label3 = makeLabel(page, "Filter");
    form.lcase = new QCheckBox(QStringLiteral("Convert to lowercase"), page);
    form.lcase->setChecked(false);
    marv::keepFocusFrameInside(form.lcase);
}

// The labels stay tied to no field, so a screen reader learns each field's
// label from its accessible name; the lists have no label on screen and are
// named as the manual names them.
void nameForScreenReaders(const TForm1& form)
{
    form.search->setAccessibleName(form.Label1->text());
    form.replace->setAccessibleName(form.Label2->text());
    form.filter->setAccessibleName(form.Label3->text());
    form.lcase->setAccessibleName(form.lcase->text());
    form.drivebox->setAccessibleName(QStringLiteral("Drive selector"));
    form.dirbox->setAccessibleName(QStringLiteral("Folder list"));
    form.filebox->setAccessibleName(QStringLiteral("File list"));
}

void createMenu(TForm1& form)
{
    form.MainMenu1 = form.menuBar();
    form.File1 = form.MainMenu1->addMenu(QStringLiteral("&File"));
    // The items added to the menus carry mnemonics; Exit and About keep none.
    form.Preview1 = form.File1->addAction(QStringLiteral("&Preview..."));
    form.Exit1 = form.File1->addAction(QStringLiteral("Exit"));
    // No Ctrl+Z: in a field it must keep undoing the typing.
    form.Edit1 = form.MainMenu1->addMenu(QStringLiteral("&Edit"));
    form.UndoRename1 = form.Edit1->addAction(QStringLiteral("&Undo Rename"));
    form.UndoRename1->setEnabled(false);
    form.Help1 = form.MainMenu1->addMenu(QStringLiteral("&Help"));
    form.About1 = form.Help1->addAction(QStringLiteral("About"));
}

// A menu item's enabled state, told to a screen reader as a widget's is:
// Qt tells it of no change to an action.
void setItemEnabled(QMenu* menu, QAction* item, bool enabled)
{
    item->setEnabled(enabled);
    QAccessibleInterface* accessibleMenu = QAccessible::queryAccessibleInterface(menu);
    const qsizetype index = menu->actions().indexOf(item);
    if (accessibleMenu == nullptr || index < 0)
        return;
    if (QAccessibleInterface* accessibleItem = accessibleMenu->child(int(index))) {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(accessibleItem, changed);
        QAccessible::updateAccessibility(&event);
    }
}

// Across the columns, then back to the drive selector.
void chainTabOrder(const TForm1& form)
{
    QWidget* const order[] = {form.drivebox, form.filebox, form.dirbox, form.BitBtn1,
                              form.search,   form.replace, form.filter, form.lcase};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void connectHandlers(TForm1& form)
{
    using marv::guarded;
    TForm1* f = &form;
    QObject::connect(f->drivebox, &marv::DriveComboBox::changed, f, guarded([f] { f->driveboxChange(f->drivebox); }));
    QObject::connect(f->dirbox, &marv::DirectoryListBox::changed, f, guarded([f] { f->dirboxChange(f->dirbox); }));
    QObject::connect(f->BitBtn1, &QPushButton::clicked, f, guarded([f] { f->BitBtn1Click(f->BitBtn1); }));
    QObject::connect(f->filter, &QLineEdit::textChanged, f, guarded([f] { f->filterChange(f->filter); }));
    QObject::connect(f->Exit1, &QAction::triggered, f, guarded([f] { f->Exit1Click(f->Exit1); }));
    QObject::connect(f->About1, &QAction::triggered, f, guarded([f] { f->About1Click(f->About1); }));
    QObject::connect(f->Preview1, &QAction::triggered, f, guarded([f] { f->Preview1Click(f->Preview1); }));
    QObject::connect(f->UndoRename1, &QAction::triggered, f,
                     guarded([f] { f->UndoRename1Click(f->UndoRename1); }));
    QObject::connect(marv::LastBatch::of(*f), &marv::LastBatch::undoableChanged, f,
                     [f](bool undoable) { setItemEnabled(f->Edit1, f->UndoRename1, undoable); });
    // A batch of the command line's may have come since: the menu looks again as it opens.
    QObject::connect(f->Edit1, &QMenu::aboutToShow, f, [f] { marv::LastBatch::of(*f)->lookHere(); });
    setItemEnabled(f->Edit1, f->UndoRename1, marv::LastBatch::of(*f)->canUndo());
    QObject::connect(f->search, &QLineEdit::textChanged, f, guarded([f] { f->searchChange(f->search); }));
    QObject::connect(f->replace, &QLineEdit::textChanged, f, guarded([f] { f->replaceChange(f->replace); }));
}

// The scroller itself takes no focus and never stretches the page.
QScrollArea* makeScroller(QWidget* parent)
{
    auto* scroller = new QScrollArea(parent);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(false);
    return scroller;
}

// The page is as large as the controls it holds need.
void fitPageToControls(QScrollArea* scroller, QWidget* page)
{
    QRect covered;
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        covered |= control->geometry();
    page->setFixedSize(covered.right() + 1, covered.bottom() + 1);
    scroller->setWidget(page);
}

std::string bytesOf(const QString& typed)
{
    const QByteArray bytes = typed.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Marvolettiskand"));
    setFont(windowFont());

    // The controls sit at fixed places on a page that scrolls when the
    // window is made smaller than they need.
    QScrollArea* scroller = makeScroller(this);
    auto* page = new QWidget(scroller);
    createControls(*this, page);
    placeControls(*this, Layout(font()));
    nameForScreenReaders(*this);
    fitPageToControls(scroller, page);
    setCentralWidget(scroller);
    createMenu(*this);
    new marv::LastBatch(this);
    new marv::InterruptedRenames(this);
    new marv::FolderDrop(this);
    chainTabOrder(*this);
    drivebox->setFocus(Qt::OtherFocusReason);
    connectHandlers(*this);
    // Both lists start in the process's directory: one read serves both.
    filebox->setStartPass(dirbox->list().takePass());
    // What a killed batch left half-way here is put right first; the file
    // list then reads the directory afresh when it is first shown.
    if (marv::InterruptedRenames::of(*this)->repairHere(this))
        filebox->setStartPass(std::nullopt);

    // In the user's language where a translation is installed; else as written.
    marv::translateTexts(*this);
    marv::placeOuterGeometry(this, QRect(marv::kWindowLeft, marv::kWindowTop, marv::kWindowWidth,
                                         marv::kWindowHeight));
}

void TForm1::driveboxChange(QObject* /*Sender*/)
{
    // Nothing when the list is on that volume already, or no volume holds
    // the start directory; else to the directory last shown there.
    marv::setDirectoryListDrive(dirbox->list(), drivebox->selector());
}

void TForm1::dirboxChange(QObject* /*Sender*/)
{
    drivebox->noteDirectory(dirbox->directory());
    // The directory list has just read the directory; its pass serves the file list too.
    filebox->applyPath(dirbox->directory(), dirbox->list().takePass());
    // What a killed batch left half-way there is put right, and the file
    // list shows the directory as it is then.
    if (marv::InterruptedRenames::of(*this)->repairHere(this))
        filebox->reread();
    // Undo Rename offers the last batch of the folder now shown, if any.
    marv::LastBatch::of(*this)->lookHere();
}

void TForm1::BitBtn1Click(QObject* /*Sender*/)
{
    // Someone else's step log or journal folder is never followed or written.
    if (marv::InterruptedRenames::of(*this)->refusesState(this))
        return;
    const marv::RenameRequest request = marv::requestFromWindow(*this);
    // An expression the rules refuse renames nothing: the preview that
    // shows the options says why.
    if (!marv::NameRule::make(request).ok())
        return;
    // What a run stopped by Cancel says; one stopped by a signal ends the
    // program instead, and one that ran to its end says nothing.
    QString stoppedText;
    QString notUndoable; // why this batch cannot be undone, when it cannot
    {
        // A run that goes on for a second shows its progress and can be
        // cancelled; the dialog is gone before any box opens.
        marv::RunProgress progress(this);
        // What the run did, for the details of its error box.
        marv::RunNote note(&progress);
        // Kept for Edit > "Undo Rename" when the run renames something.
        marv::LastBatch::Recording recording(*marv::LastBatch::of(*this), filebox->list().names(), request, &note);
        if (!recording.journaled())
            notUndoable = QString::fromStdString(recording.whyNotJournaled());
        try {
            const marv::RunOutcome outcome = filebox->runRename(request, &recording, marv::InterruptedRenames::of(*this)->steps());
            if (outcome.end == marv::RunEnd::Stopped && marv::stopSignal() == 0)
                stoppedText = note.stoppedText();
        } catch (marv::Exception& error) {
            note.describe(error, filebox->directory());
            throw;
        }
    }
    if (!stoppedText.isEmpty())
        marv::showRunReport(stoppedText);
    if (!notUndoable.isEmpty())
        marv::showRunReport(QCoreApplication::translate("Window", "This batch cannot be undone: its journal could "
                                                                  "not be written (%1).")
                                .arg(notUndoable));
}

std::string TForm1::repl(std::string_view listed, std::string_view searchText, std::string_view replacement)
{
    return marv::repl(listed, searchText, replacement);
}

void TForm1::filterChange(QObject* /*Sender*/)
{
    filebox->setMask(bytesOf(filter->text()));
}

void TForm1::Exit1Click(QObject* /*Sender*/)
{
    close();
}

void TForm1::About1Click(QObject* /*Sender*/)
{
    // The label shows the lines; "\r" would only print as a stray glyph.
    const QString text = QString::fromUtf8(marv::aboutMessage()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Without an owner the box is centred on the screen, not on the window.
    QMessageBox box(QMessageBox::NoIcon, marv::applicationTitle(), text);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    // OK centred under the text, where a style would put it at the right.
    if (auto* buttons = box.findChild<QDialogButtonBox*>())
        buttons->setCenterButtons(true);
    marv::frameAsDialog(box);
    marv::execCentredOnScreen(box);
}

void TForm1::Preview1Click(QObject* /*Sender*/)
{
    // One window beside this one, which follows the fields as they change.
    marv::PreviewDialog* preview = marv::previewOf(*this);
    preview->show();
    preview->raise();
    preview->activateWindow();
}

void TForm1::UndoRename1Click(QObject* /*Sender*/)
{
    marv::LastBatch* lastBatch = marv::LastBatch::of(*this);
    if (lastBatch == nullptr)
        return;
    lastBatch->lookHere();
    if (!lastBatch->canUndo() || marv::InterruptedRenames::of(*this)->refusesState(this))
        return;
    std::exception_ptr failure;
    marv::LastBatch::Undone undone;
    try {
        // A long undo shows its progress and Cancel, as a batch does.
        marv::RunProgress progress(this);
        undone = lastBatch->undo(filebox->directory(), &progress, marv::InterruptedRenames::of(*this)->steps());
    } catch (...) {
        failure = std::current_exception();
    }
    // The list shows what the undo left, also after a failure, whose box
    // is the one the user must see.
    try {
        filebox->reread();
    } catch (...) {
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
    marv::showRunReport(marv::undoneText(undone.undone, undone.total));
}

void TForm1::searchChange(QObject* /*Sender*/)
{
    BitBtn1->setEnabled(!search->text().isEmpty());
}

void TForm1::replaceChange(QObject* /*Sender*/)
{
    BitBtn1->setEnabled(!search->text().isEmpty());
}
