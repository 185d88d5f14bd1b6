// SIGINT, SIGTERM and SIGHUP end the window as they end the command line's
// batch: never between the steps of a rename. A batch in hand stops after
// the rename in hand (RunProgress asks for the note the signal left), and
// the event loop then ends with 128 plus the signal's number.
//
//   marv::Application application(argc, argv);
//   marv::quitOnStopSignal(application);
//   return application.exec();   // 143 after a SIGTERM
#pragma once

class QCoreApplication;

namespace marv {

// Installs the signal handlers (core/StopSignals.h) and a watch, owned by
// `application`, that exits its event loop when one of them comes.
void quitOnStopSignal(QCoreApplication& application);

} // namespace marv
