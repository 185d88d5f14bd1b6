// statx for many names of one directory at once, spread over a few
// threads: on tmpfs one call costs about a microsecond, so a batch of a
// thousand names asked on four cores costs a quarter of asking them one
// after another. (io_uring's IORING_OP_STATX was measured too: the kernel
// hands each call to a worker of its own, which cost 2.3 us a name on tmpfs,
// twice the plain call.) Small batches are asked on the calling thread.
//
//   StatxBatch batch;
//   std::vector<StatxAnswer> answers(names.size());
//   batch.ask(directoryFd, names, AT_SYMLINK_NOFOLLOW, STATX_UID, answers);
#pragma once

#include <cstdint>
#include <sys/stat.h>
#include <vector>

namespace marv {

// What a batch keeps of each answer: a run of 16,384 whole struct statx
// would take 4 MB.
struct StatxAnswer {
    int error = 0; // the errno value of a failed call, else 0
    std::uint32_t uid = 0;
    std::uint64_t attributes = 0;
    std::uint64_t attributesMask = 0;
};

class StatxBatch {
public:
    // statx(directoryFd, names[i], flags, mask), kept in answers[i] (which must
    // have as many places as there are names), for every i.
    void ask(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
             std::vector<StatxAnswer>& answers);
};

} // namespace marv
