// Stopping a batch from outside: SIGINT, SIGTERM and SIGHUP only leave a
// note, and the batch looks at it before each rename, so that it stops after
// the rename in hand and reports everything it did. The command line and the
// window both stop so.
//
//   marv::catchStopSignals();
//   ... before each rename:  if (marv::stopSignal() != 0) stop();
//   ... at the end:          return 128 + marv::stopSignal();
//
// An event loop learns of the signal from stopSignalDescriptor(), which
// becomes readable when the first one comes.
//
// The handlers do nothing but note the first signal, and they are installed
// with SA_RESTART: a signal that comes while a rename is in hand neither cuts
// its steps apart nor makes one of its system calls fail with EINTR; the
// rename runs to its end and the batch stops before the next one (see
// core/RenameRun.h). A rename that hangs on a dead volume is therefore not
// ended by these signals either; SIGQUIT and SIGKILL still end the program.
#pragma once

#include <string>

namespace marv {

// Installs the handlers. A stop signal that was ignored when the program
// started stays ignored (nohup, the background jobs of a script). SIGPIPE is
// ignored, so that writing into a closed pipe fails with EPIPE, which the
// batch reports and stops at, instead of killing the program in silence.
void catchStopSignals();

// The first stop signal that came since catchStopSignals(), or 0.
[[nodiscard]] int stopSignal() noexcept;

// The read end of a pipe that the first stop signal writes a byte into, for
// an event loop to watch; -1 before catchStopSignals() or when no pipe could
// be made.
[[nodiscard]] int stopSignalDescriptor() noexcept;

// "SIGTERM" for SIGTERM; "signal 40" for one without a name.
[[nodiscard]] std::string signalName(int signal);

} // namespace marv
