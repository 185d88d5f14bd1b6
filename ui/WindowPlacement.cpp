#include "ui/WindowPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <QWindow>

namespace marv {

namespace {

// Watches the first geometry changes of a window until the frame margins
// are known, corrects the client size once, and then removes itself.
class OuterGeometryKeeper : public QObject {
public:
    OuterGeometryKeeper(QWidget* window, const QRect& outer) : QObject(window), m_outer(outer) { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            break;
        default:
            return false;
        }
        auto* window = static_cast<QWidget*>(watched);
        const QWindow* handle = window->windowHandle();
        const QMargins margins = handle ? handle->frameMargins() : QMargins();
        if (margins.isNull()) {
            if (++m_looks > 50)
                deleteLater();
            return false;
        }
        window->removeEventFilter(this);
        window->resize(m_outer.width() - margins.left() - margins.right(),
                       m_outer.height() - margins.top() - margins.bottom());
        window->move(m_outer.topLeft());
        deleteLater();
        return false;
    }

private:
    QRect m_outer;
    int m_looks = 0;
};

} // namespace

void placeOuterGeometry(QWidget* window, const QRect& outer)
{
    // Without a frame (no window manager) the client rectangle is the outer one.
    window->resize(outer.size());
    window->move(outer.topLeft());
    window->installEventFilter(new OuterGeometryKeeper(window, outer));
}

int execCentredOnScreen(QDialog& dialog)
{
    // Once shown the dialog has its final size; centre it then.
    QTimer::singleShot(0, &dialog, [&dialog] {
        const QRect screen = dialog.screen()->availableGeometry();
        const QSize frame = dialog.frameGeometry().size();
        dialog.move(screen.x() + (screen.width() - frame.width()) / 2,
                    screen.y() + (screen.height() - frame.height()) / 2);
    });
    return dialog.exec();
}

} // namespace marv
