#include "ui/StopSignalWatch.h"

#include "core/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace marv {

void quitOnStopSignal(QCoreApplication& application)
{
    catchStopSignals();
    const int descriptor = stopSignalDescriptor();
    if (descriptor < 0)
        return; // the batch still stops at the note; only an idle window stays
    auto* watch = new QSocketNotifier(descriptor, QSocketNotifier::Read, &application);
    QObject::connect(watch, &QSocketNotifier::activated, &application, [watch] {
        watch->setEnabled(false);
        QCoreApplication::exit(128 + stopSignal());
    });
}

} // namespace marv
