/*
 * Swaps Qt's message handler for an object's lifetime, forwarding non-fatal messages to the one it
 * replaced.
 */
#include "app/PlatformFailure.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace marv {

namespace {

// At file scope because Qt hands a message handler no pointer to an object.
QtMessageHandler previousHandler = nullptr;

void exitOnFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && previousHandler != nullptr) {
        previousHandler(type, context, message);
        return;
    }
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    if (type == QtFatalMsg) {
        // _Exit() need not flush stdio buffers.
        std::fflush(stderr);
        // No exit handlers: the application object is half made.
        std::_Exit(1);
    }
}

} // namespace

PlatformFailureExit::PlatformFailureExit()
{
    m_previous = qInstallMessageHandler(exitOnFatalMessage);
    previousHandler = m_previous;
}

PlatformFailureExit::~PlatformFailureExit()
{
    // Restored before the pointer is cleared, so messages until then are still forwarded.
    qInstallMessageHandler(m_previous);
    previousHandler = nullptr;
}

} // namespace marv
