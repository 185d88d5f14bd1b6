// A flag in this process's memory that the kernel raises once a descriptor
// has something to read, so that asking it costs a memory load instead of a
// system call. It rests on an io_uring poll request: the kernel posts the
// completion from the thread that armed the flag, on that thread's next way
// back from the kernel, as it would deliver a signal, but with no handler.
//
//     ReadinessFlag flag;
//     if (flag.arm(inotifyFd)) {
//         ... if (flag.raised()) { drain(inotifyFd); if (!flag.rearm()) ...; }
//     }
#pragma once

#include <memory>

namespace marv {

class ReadinessFlag {
public:
    ReadinessFlag();
    ~ReadinessFlag();
    ReadinessFlag(const ReadinessFlag&) = delete;
    ReadinessFlag& operator=(const ReadinessFlag&) = delete;

    // Starts watching `fd` (which the caller keeps open while armed). False
    // when the kernel offers no ring (too old, io_uring disabled or refused
    // by a seccomp filter): the caller must then ask the descriptor itself.
    [[nodiscard]] bool arm(int fd);

    [[nodiscard]] bool isArmed() const { return m_armed; }

    // Whether the descriptor became readable since arm() or rearm(). Reads
    // memory only. Arm and ask from one thread: a completion waits for the
    // arming thread to come back from the kernel.
    [[nodiscard]] bool raised() const;

    // Takes the raised flag down and watches again; call it after emptying
    // the descriptor (a descriptor still readable raises it at once). False,
    // and disarmed, when the kernel refused the new request.
    [[nodiscard]] bool rearm();

    // Ends the request; the descriptor may be closed after it.
    void disarm();

private:
    struct Ring;
    [[nodiscard]] bool submitPoll();

    std::unique_ptr<Ring> m_ring;
    int m_fd = -1;
    bool m_armed = false;
};

} // namespace marv
