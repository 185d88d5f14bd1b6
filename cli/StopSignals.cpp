/*
 * Turns a stop signal into a number the program can ask for: the handler only stores it in an
 * atomic, and stopSignal() gives 0 until one has arrived.
 */
#include "StopSignals.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace marv {
namespace {

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

void noteStopSignal(int signal)
{
    // Only the first one counts: it is the one the exit status tells.
    int none = 0;
    // Succeeds only while 0 is stored: SIGINT (2) followed by SIGTERM (15) leaves 2.
    g_stopSignal.compare_exchange_strong(none, signal);
}

} // namespace

void catchStopSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal already ignored at the start stays ignored, as SIGHUP is under nohup.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = noteStopSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the
    // process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

int stopSignal() noexcept
{
    return g_stopSignal.load(std::memory_order_relaxed);
}

std::string signalName(int signal)
{
    // Gives "INT" for SIGINT, and null for an unknown number.
    if (const char* abbreviation = ::sigabbrev_np(signal))
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
}

} // namespace marv
