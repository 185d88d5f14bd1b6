/*
 * Turns stop signals into a note for ordinary code to poll: the handler stores the signal number
 * in an atomic and writes a byte into a pipe that an event loop can watch. The pipe is set up
 * before the handlers, so the first signal caught already finds it. Without a pipe, the number
 * alone still tells.
 */
#include "core/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstring>

namespace marv {
namespace {

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");
int g_pipe[2] = {-1, -1};

void noteStopSignal(int signal)
{
    // Only the first one counts: it is the one the exit status tells.
    int none = 0;
    // The exchange succeeds only from 0: after SIGINT (2), a SIGTERM (15) leaves 2 in place and
    // writes no second byte.
    if (g_stopSignal.compare_exchange_strong(none, signal) && g_pipe[1] >= 0) {
        // The write may change errno, which the interrupted code may be about to read.
        const int savedErrno = errno;
        const char byte = 1;
        (void)!::write(g_pipe[1], &byte, 1); // async-signal-safe; a full pipe has said it already
        errno = savedErrno;
    }
}

} // namespace

void catchStopSignals()
{
    // A repeated call keeps the pipe it has.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = noteStopSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

int stopSignal() noexcept
{
    return g_stopSignal.load(std::memory_order_relaxed);
}

int stopSignalDescriptor() noexcept
{
    return g_pipe[0];
}

std::string signalName(int signal)
{
    if (const char* abbreviation = ::sigabbrev_np(signal))
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
}

} // namespace marv
