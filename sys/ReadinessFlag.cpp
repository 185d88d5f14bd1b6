/*
 * Turns a descriptor's readiness into a completion waiting in an io_uring ring. arm() builds the
 * ring and submits one poll, raised() peeks without consuming, and rearm() consumes the completion
 * before it submits the next poll. A failed submission ends in disarm(), so between calls the ring
 * exists exactly while m_armed is true.
 */
#include "sys/ReadinessFlag.h"

#include <liburing.h>
#include <poll.h>

namespace marv {

struct ReadinessFlag::Ring {
    io_uring ring {};
};

ReadinessFlag::ReadinessFlag() = default;

ReadinessFlag::~ReadinessFlag()
{
    disarm();
}

bool ReadinessFlag::arm(int fd)
{
    disarm();
    auto ring = std::make_unique<Ring>();
    // One poll request is ever in flight; two entries leave room for none more.
    if (::io_uring_queue_init(2, &ring->ring, 0) != 0)
        return false;
    m_ring = std::move(ring);
    m_fd = fd;
    m_armed = true;
    if (!submitPoll()) {
        disarm();
        return false;
    }
    return true;
}

bool ReadinessFlag::raised() const
{
    if (!m_armed)
        return false;
    io_uring_cqe* completion = nullptr;
    return ::io_uring_peek_cqe(&m_ring->ring, &completion) == 0 && completion != nullptr;
}

bool ReadinessFlag::rearm()
{
    if (!m_armed)
        return false;
    bool pollEnded = false;
    io_uring_cqe* completion = nullptr;
    // The poll request fires once: after its completion is consumed, nothing watches the
    // descriptor until submitPoll() succeeds.
    while (::io_uring_peek_cqe(&m_ring->ring, &completion) == 0 && completion != nullptr) {
        pollEnded = true;
        ::io_uring_cqe_seen(&m_ring->ring, completion);
    }
    // Re-arming a poll that is still waiting would leave two in flight.
    if (pollEnded && !submitPoll()) {
        disarm();
        return false;
    }
    return true;
}

bool ReadinessFlag::submitPoll()
{
    io_uring_sqe* request = ::io_uring_get_sqe(&m_ring->ring);
    if (request == nullptr)
        return false;
    ::io_uring_prep_poll_add(request, m_fd, POLLIN);
    return ::io_uring_submit(&m_ring->ring) == 1;
}

void ReadinessFlag::disarm()
{
    // A null ring was never set up or is already gone, so calling this twice does nothing more.
    if (m_ring)
        ::io_uring_queue_exit(&m_ring->ring);
    m_ring.reset();
    m_fd = -1;
    m_armed = false;
}

} // namespace marv
