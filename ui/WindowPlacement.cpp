#include "ui/WindowPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMargins>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace marv {

namespace {

// Qt reads a frame's margins off the window manager's frame window when the
// manager has not yet published them (_NET_FRAME_EXTENTS). Between the
// reparenting and the sizing of that frame window (openbox makes it 1x1
// first) the margins come out negative: a frame still being built, which
// says nothing of where the box will sit. A later configure event reads them again.
[[nodiscard]] bool isFrameBeingBuilt(const QMargins& margins)
{
    return margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0;
}

// Tells `framed` whenever the frame margins of a top-level widget differ
// from those last told (none at first). Qt learns them from the window
// manager without telling the widget, so they are looked at on the widget's
// own events and on its native window's, the exposure that follows the
// mapping of the frame among them.
class FrameMarginsWatch : public QObject {
public:
    explicit FrameMarginsWatch(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        watchNativeWindow();
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            watchNativeWindow();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::Expose:
            break;
        default:
            return false;
        }
        const QWindow* handle = m_window->windowHandle();
        const QMargins margins = handle ? handle->frameMargins() : QMargins();
        if (!isFrameBeingBuilt(margins) && margins != m_told) {
            m_told = margins;
            framed(margins);
        }
        return false;
    }

protected:
    virtual void framed(const QMargins& margins) = 0;
    QWidget* window() const { return m_window; }

private:
    void watchNativeWindow()
    {
        if (QWindow* handle = m_window->windowHandle(); handle && handle != m_nativeWindow) {
            m_nativeWindow = handle;
            handle->installEventFilter(this);
        }
    }

    QWidget* m_window;
    QWindow* m_nativeWindow = nullptr;
    QMargins m_told;
};

// Once the frame is known, makes the client area smaller by it so that the
// outer rectangle is the one asked for; once only, so a window the user has
// moved stays where it is.
class OuterGeometryKeeper : public FrameMarginsWatch {
public:
    OuterGeometryKeeper(QWidget* window, const QRect& outer) : FrameMarginsWatch(window), m_outer(outer) { }

protected:
    void framed(const QMargins& margins) override
    {
        if (margins.isNull() || m_done)
            return;
        m_done = true;
        window()->resize(m_outer.width() - margins.left() - margins.right(),
                         m_outer.height() - margins.top() - margins.bottom());
        window()->move(m_outer.topLeft());
        deleteLater();
    }

private:
    QRect m_outer;
    bool m_done = false;
};

// Centres a dialog's frame on its screen, from the first look after it is
// shown until the frame the window manager puts round it has been seen
// centred: the frame appears, and Qt applies a move made meanwhile to the
// client area or the frame depending on what it knew then. After that the
// box stays where the user puts it.
class FrameCentrer : public QObject {
public:
    explicit FrameCentrer(QDialog* dialog) : QObject(dialog), m_dialog(dialog) { dialog->installEventFilter(this); }

    void look()
    {
        if (m_settled)
            return;
        QWindow* handle = m_dialog->windowHandle();
        if (handle == nullptr)
            return;
        if (handle != m_nativeWindow) {
            m_nativeWindow = handle;
            handle->installEventFilter(this);
        }
        // Until the native window has the box's size, its frame says nothing.
        if (handle->geometry().size() != m_dialog->size() || isFrameBeingBuilt(handle->frameMargins()))
            return;
        // The native window's own idea of its frame: the widget's may lag behind it.
        const QRect screen = handle->screen()->availableGeometry();
        const QRect frame = handle->frameGeometry();
        const QPoint centred(screen.x() + (screen.width() - frame.width()) / 2,
                             screen.y() + (screen.height() - frame.height()) / 2);
        if (frame.topLeft() != centred && ++m_moves <= kMaxMoves) {
            handle->setFramePosition(centred);
            return;
        }
        m_settled = !handle->frameMargins().isNull() || m_moves > kMaxMoves;
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::Expose:
            if (m_looking)
                look();
            break;
        default:
            break;
        }
        return false;
    }

    void startLooking()
    {
        m_looking = true;
        look();
    }

private:
    // A window manager that keeps the box elsewhere is not fought for ever.
    static constexpr int kMaxMoves = 10;
    QDialog* m_dialog;
    QWindow* m_nativeWindow = nullptr;
    bool m_looking = false;
    bool m_settled = false;
    int m_moves = 0;
};

} // namespace

void placeOuterGeometry(QWidget* window, const QRect& outer)
{
    // Without a frame (no window manager) the client rectangle is the outer one.
    window->resize(outer.size());
    window->move(outer.topLeft());
    window->installEventFilter(new OuterGeometryKeeper(window, outer));
}

void frameAsDialog(QMessageBox& box)
{
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // Room for the window icon and three buttons beside the caption: some
    // window managers (openbox) draw minimise and maximise whatever a
    // dialog asks for, and each button is about as wide as the title bar is high.
    const int titleBarHeight = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 5 * titleBarHeight;
    // The box fixes its own size from its layout when shown; a spacer across
    // the layout is what makes it that wide.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

int execCentredOnScreen(QDialog& dialog)
{
    auto* centrer = new FrameCentrer(&dialog);
    // Once shown the dialog has its final size; centre it then.
    QTimer::singleShot(0, centrer, [centrer] { centrer->startLooking(); });
    const int result = dialog.exec();
    delete centrer;
    return result;
}

} // namespace marv
