// A start-up that finds no usable platform plugin (no display, a
// QT_QPA_PLATFORM that cannot connect or is not installed) ends with Qt's
// message on standard error and exit status 1, the status of every failed
// start-up, where Qt itself would abort.
#pragma once

#include <QtGlobal>

namespace marv {

// Qt reports such a start-up with qFatal(); the handler prints every message
// as Qt's own does and ends a fatal one with 1. Installed around the
// application object's construction only.
class PlatformFailureExit {
public:
    PlatformFailureExit();
    ~PlatformFailureExit();
    PlatformFailureExit(const PlatformFailureExit&) = delete;
    PlatformFailureExit& operator=(const PlatformFailureExit&) = delete;

private:
    QtMessageHandler m_previous;
};

} // namespace marv
