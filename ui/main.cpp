#include "ui/main.h"

#include "core/NameRewrite.h"
#include "core/RenameRun.h"
#include "ui/ApplicationTitle.h"
#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/ExceptionDisplay.h"
#include "ui/FileListBox.h"
#include "ui/RunProgress.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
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
        "Web site: https://marvolettiskand.example.org/",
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
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(px(left), px(top), px(width), px(height));
    }

private:
    double m_scale;
};

QLabel* makeLabel(QWidget* parent, const char* text, const Layout& layout, int left, int top)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
    label->move(layout.px(left), layout.px(top));
    return label;
}

QLineEdit* makeField(QWidget* parent, const QRect& geometry)
{
    auto* field = new QLineEdit(parent);
    field->setMaxLength(std::numeric_limits<int>::max());
    field->setGeometry(geometry);
    return field;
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
    const Layout layout(font());

    // The controls sit at fixed places on a page that scrolls when the
    // window is made smaller than they need; the scroller itself takes no focus.
    auto* scroller = new QScrollArea(this);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(false);
    auto* page = new QWidget(scroller);

    drivebox = new marv::DriveComboBox(page);
    drivebox->setGeometry(layout.rect(8, 8, 185, 19));
    filebox = new marv::FileListBox(page);
    filebox->setGeometry(layout.rect(344, 32, 145, 193));
    filebox->setItemHeight(layout.px(13));
    dirbox = new marv::DirectoryListBox(page);
    dirbox->setGeometry(layout.rect(8, 32, 185, 193));
    dirbox->setItemHeight(layout.px(16));

    BitBtn1 = new QPushButton(QStringLiteral("Search and Replace"), page);
    BitBtn1->setGeometry(layout.rect(208, 192, 121, 33));
    BitBtn1->setAutoDefault(false);
    BitBtn1->setDefault(false);
    BitBtn1->setEnabled(false);

    search = makeField(page, layout.rect(208, 80, 122, 21));
    replace = makeField(page, layout.rect(208, 128, 122, 21));
    Label1 = makeLabel(page, "Search for", layout, 208, 64);
    Label2 = makeLabel(page, "Replace with", layout, 208, 112);
    filter = makeField(page, layout.rect(208, 32, 122, 21));
    filter->setText(QStringLiteral("*.*"));
    Label3 = makeLabel(page, "Filter", layout, 208, 16);

    lcase = new QCheckBox(QStringLiteral("Convert to lowercase"), page);
    lcase->setGeometry(layout.rect(208, 160, 137, 17));
    lcase->setChecked(false);

    QRect covered;
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        covered |= control->geometry();
    page->setFixedSize(covered.right() + 1, covered.bottom() + 1);
    scroller->setWidget(page);
    setCentralWidget(scroller);

    MainMenu1 = menuBar();
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    Exit1 = File1->addAction(QStringLiteral("Exit"));
    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    About1 = Help1->addAction(QStringLiteral("About"));

    // Across the columns, then back to the drive selector.
    QWidget::setTabOrder(drivebox, filebox);
    QWidget::setTabOrder(filebox, dirbox);
    QWidget::setTabOrder(dirbox, BitBtn1);
    QWidget::setTabOrder(BitBtn1, search);
    QWidget::setTabOrder(search, replace);
    QWidget::setTabOrder(replace, filter);
    QWidget::setTabOrder(filter, lcase);
    drivebox->setFocus(Qt::OtherFocusReason);

    using marv::guarded;
    connect(drivebox, &marv::DriveComboBox::changed, this, guarded([this] { driveboxChange(drivebox); }));
    connect(dirbox, &marv::DirectoryListBox::changed, this, guarded([this] { dirboxChange(dirbox); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(BitBtn1); }));
    connect(filter, &QLineEdit::textChanged, this, guarded([this] { filterChange(filter); }));
    connect(Exit1, &QAction::triggered, this, guarded([this] { Exit1Click(Exit1); }));
    connect(About1, &QAction::triggered, this, guarded([this] { About1Click(About1); }));
    connect(search, &QLineEdit::textChanged, this, guarded([this] { searchChange(search); }));
    connect(replace, &QLineEdit::textChanged, this, guarded([this] { replaceChange(replace); }));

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
    filebox->applyPath(dirbox->directory());
}

void TForm1::BitBtn1Click(QObject* /*Sender*/)
{
    marv::RenameRequest request;
    request.search = bytesOf(search->text());
    request.replacement = bytesOf(replace->text());
    request.lowerCase = lcase->isChecked() ? marv::LowerCase::On : marv::LowerCase::Off;
    // A run that goes on for a second shows its progress and can be
    // cancelled; a cancelled run ends here as a finished one does, its list
    // read again and no message shown: the user asked for the stop.
    marv::RunProgress progress(this);
    static_cast<void>(filebox->runRename(request, &progress));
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
    marv::execCentredOnScreen(box);
}

void TForm1::searchChange(QObject* /*Sender*/)
{
    BitBtn1->setEnabled(!search->text().isEmpty());
}

void TForm1::replaceChange(QObject* /*Sender*/)
{
    BitBtn1->setEnabled(!search->text().isEmpty());
}
