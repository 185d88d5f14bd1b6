#include "sys/StatxBatch.h"

#include <fcntl.h>
#include <liburing.h>

namespace marv {

namespace {

// Calls in flight at once: enough to keep the kernel's workers busy.
constexpr unsigned kRingEntries = 256;

} // namespace

struct StatxBatch::Ring {
    io_uring ring {};
    bool up = false; // made by io_uring_queue_init
    ~Ring()
    {
        if (up)
            ::io_uring_queue_exit(&ring);
    }
};

StatxBatch::StatxBatch()
{
    auto ring = std::make_unique<Ring>();
    if (::io_uring_queue_init(kRingEntries, &ring->ring, 0) != 0)
        return;
    ring->up = true;
    // A kernel without IORING_OP_STATX answers each call with EINVAL: the
    // probe says so before any answer could be taken for a file's.
    if (io_uring_probe* probe = ::io_uring_get_probe_ring(&ring->ring)) {
        const bool statx = ::io_uring_opcode_supported(probe, IORING_OP_STATX);
        ::io_uring_free_probe(probe);
        if (!statx)
            return; // the ring goes down with `ring`

    }
    m_ring = std::move(ring);
}

StatxBatch::~StatxBatch() = default;

void StatxBatch::ask(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
                     std::vector<StatxAnswer>& answers)
{
    const std::size_t total = names.size();
    if (m_ring == nullptr) {
        for (std::size_t i = 0; i < total; ++i)
            answers[i].error = ::statx(directoryFd, names[i], flags, mask, &answers[i].info) == 0 ? 0 : errno;
        return;
    }
    io_uring* ring = &m_ring->ring;
    std::size_t next = 0;
    std::size_t pending = 0;
    while (next < total || pending > 0) {
        while (next < total && pending < kRingEntries) {
            io_uring_sqe* sqe = ::io_uring_get_sqe(ring);
            if (sqe == nullptr)
                break;
            ::io_uring_prep_statx(sqe, directoryFd, names[next], flags, mask, &answers[next].info);
            ::io_uring_sqe_set_data64(sqe, next);
            ++next;
            ++pending;
        }
        const int submitted = ::io_uring_submit_and_wait(ring, 1);
        if (submitted < 0 && submitted != -EINTR) {
            // The ring failed as a whole: the rest one call at a time, and
            // what is in flight is waited for below as it completes.
            for (std::size_t i = next; i < total; ++i)
                answers[i].error = ::statx(directoryFd, names[i], flags, mask, &answers[i].info) == 0 ? 0 : errno;
            next = total;
        }
        io_uring_cqe* cqe = nullptr;
        unsigned head = 0;
        unsigned seen = 0;
        io_uring_for_each_cqe(ring, head, cqe)
        {
            const std::size_t index = ::io_uring_cqe_get_data64(cqe);
            answers[index].error = cqe->res < 0 ? -cqe->res : 0;
            ++seen;
        }
        ::io_uring_cq_advance(ring, seen);
        pending -= seen;
        if (submitted < 0 && submitted != -EINTR && pending > 0) {
            // Wait for what was in flight; a ring that cannot even wait gives up those answers as unknown.
            while (pending > 0) {
                if (::io_uring_wait_cqe(ring, &cqe) != 0)
                    return;
                answers[::io_uring_cqe_get_data64(cqe)].error = cqe->res < 0 ? -cqe->res : 0;
                ::io_uring_cqe_seen(ring, cqe);
                --pending;
            }
        }
    }
}

} // namespace marv
