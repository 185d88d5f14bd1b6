// statx for many names of one directory at once: through io_uring
// (IORING_OP_STATX), whose calls the kernel's workers make side by side, so
// that asking about a thousand files costs about one round trip instead of a
// thousand; one call after another where io_uring is missing or refused
// (an old kernel, a seccomp filter, io_uring_disabled).
//
//   StatxBatch batch;
//   std::vector<StatxAnswer> answers(names.size());
//   batch.ask(directoryFd, names, AT_SYMLINK_NOFOLLOW, STATX_UID, answers);
#pragma once

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace marv {

struct StatxAnswer {
    int error = 0; // the errno value of a failed call, else 0
    struct statx info {};
};

class StatxBatch {
public:
    StatxBatch();
    ~StatxBatch();
    StatxBatch(const StatxBatch&) = delete;
    StatxBatch& operator=(const StatxBatch&) = delete;

    // statx(directoryFd, names[i], flags, mask) into answers[i] (which must
    // have as many places as there are names), for every i.
    void ask(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
             std::vector<StatxAnswer>& answers);

    // Whether the calls go through io_uring.
    [[nodiscard]] bool batched() const { return m_ring != nullptr; }

private:
    struct Ring;
    std::unique_ptr<Ring> m_ring;
};

} // namespace marv
