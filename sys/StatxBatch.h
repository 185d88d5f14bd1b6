// statx for many names of one directory at once, spread over a few
// threads: on tmpfs one call costs about a microsecond, so a batch of a
// thousand names asked on four cores costs a quarter of asking them one
// after another. (io_uring's IORING_OP_STATX was measured too: the kernel
// hands each call to a worker of its own, which cost 2.3 us a name on tmpfs,
// twice the plain call.) Small batches are asked on the calling thread.
// A batch can also be started and its answers taken later, so that the
// caller works meanwhile (the dry run plays one run of names while the next
// is asked).
//
//   StatxBatch batch;
//   std::vector<StatxAnswer> answers(names.size());
//   batch.ask(directoryFd, names, AT_SYMLINK_NOFOLLOW, STATX_UID, answers);
//
//   batch.start(directoryFd, names, AT_SYMLINK_NOFOLLOW, STATX_UID, answers);
//   ...                                   // names and answers left alone
//   batch.wait();                         // answers filled in
#pragma once

#include <cstdint>
#include <sys/stat.h>
#include <thread>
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
    StatxBatch() = default;
    StatxBatch(const StatxBatch&) = delete;
    StatxBatch& operator=(const StatxBatch&) = delete;
    ~StatxBatch() { wait(); }

    // statx(directoryFd, names[i], flags, mask), kept in answers[i] (which must
    // have as many places as there are names), for every i.
    void ask(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
             std::vector<StatxAnswer>& answers);
    // The same on threads of the batch's own (a small batch at once, here),
    // answered once wait() returns; `names` and `answers` must stay as they
    // are until then.
    void start(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
               std::vector<StatxAnswer>& answers);
    void wait();

private:
    std::vector<std::thread> m_helpers;
};

} // namespace marv
