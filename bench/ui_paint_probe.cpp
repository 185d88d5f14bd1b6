// Linked into the start-up benchmark's programs: once the first top-level
// window has been painted and flushed, writes one byte to the descriptor in
// MARV_PAINT_FD and ends the process on the spot, so the parent measures
// start-up to first paint and the peak memory up to that moment.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace {

class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(int fd) : m_fd(fd) { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow()) {
                m_seen = true;
                // Queued: runs once this paint pass and its flush are done.
                QMetaObject::invokeMethod(this, [this] { report(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void report() const
    {
        const char painted = 'p';
        [[maybe_unused]] const ssize_t written = ::write(m_fd, &painted, 1);
        std::_Exit(0);
    }

    int m_fd;
    bool m_seen = false;
};

void installFirstPaintProbe()
{
    const char* fd = std::getenv("MARV_PAINT_FD");
    if (fd && *fd)
        QCoreApplication::instance()->installEventFilter(new FirstPaintProbe(std::atoi(fd)));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFirstPaintProbe)
