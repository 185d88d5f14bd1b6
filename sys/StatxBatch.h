// statx for many names of one directory at once, spread over the cores: one
// call costs 2.7 us on tmpfs here, and calls on different threads scale
// almost linearly, so a question of thousands of names asked on eight
// threads costs an eighth of asking them one after another. One pool of
// helper threads serves every question about the directory, each helper
// through a descriptor of its own (O_PATH), since a shared descriptor's
// count bounces between the cores on every call. A question is cut into
// small parts that the helpers take in the order the questions came; the
// thread that waits for an answer takes parts of it too rather than sleep.
// Small questions are asked at once on the calling thread, and the threads
// are started only at the first question large enough to share. (io_uring's
// IORING_OP_STATX was measured too: the kernel hands each call to a worker of
// its own, twice the cost of the plain call.)
//
// A question is started and its answers taken later, so that the caller
// works meanwhile (the dry run plays one run of names while the next ones
// are asked):
//
//   StatxBatch batch(directoryFd);
//   std::vector<StatxAnswer> answers(names.size());
//   StatxBatch::Question question = batch.start(names, AT_SYMLINK_NOFOLLOW, STATX_UID, answers);
//   ...                                   // names and answers left alone
//   question.wait();                      // answers filled in
//
//   batch.ask(names, AT_SYMLINK_NOFOLLOW, STATX_UID, answers);   // start and wait
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
    struct Pool;
    struct Job;

public:
    // Questions about names in the directory `directoryFd` is open on, which
    // must stay open while the batch is used; `helpers` threads at most
    // besides the callers' own (helpersForThisMachine() by default).
    explicit StatxBatch(int directoryFd);
    StatxBatch(int directoryFd, unsigned helpers);
    StatxBatch(const StatxBatch&) = delete;
    StatxBatch& operator=(const StatxBatch&) = delete;
    // Every question must have been answered or dropped.
    ~StatxBatch();

    // One core left to the thread that plays what the answers tell, at most
    // seven helpers: on 8 cores shared with a build (load 7), a dry run of a
    // million names took 8% less time with seven than with four, for the same
    // CPU time (with four more busy processes, 7% more).
    // The helpers run at a nice value 5 above the thread that starts them:
    // under load that thread's own work is what the caller waits for.
    [[nodiscard]] static unsigned helpersForThisMachine();

    // A started question: statx(directory, names[i], flags, mask) kept in
    // answers[i], for every i, once wait() returns. The names and answers
    // must stay as they are until then; dropping a question waits for it.
    class Question {
    public:
        Question() = default;
        Question(Question&&) noexcept = default;
        Question& operator=(Question&& other) noexcept;
        Question(const Question&) = delete;
        Question& operator=(const Question&) = delete;
        ~Question() { wait(); }
        void wait();
        // Whether every answer is in, without waiting (a question never
        // started or already waited for is answered).
        [[nodiscard]] bool answered() const;

    private:
        friend class StatxBatch;
        Pool* m_pool = nullptr;
        std::shared_ptr<Job> m_job;
    };

    // Work of the caller's own on the helpers, in `parts` parts in the order
    // questions came: work(part, directoryFd) for each part from 0, where
    // directoryFd is the batch's directory (a descriptor of the thread's own).
    // `work` must be safe to run on several threads at once.
    [[nodiscard]] Question startParts(std::size_t parts, std::function<void(std::size_t, int)> work);

    // `answers` must have as many places as there are names.
    [[nodiscard]] Question start(const std::vector<const char*>& names, int flags, unsigned mask,
                                 std::vector<StatxAnswer>& answers);
    void ask(const std::vector<const char*>& names, int flags, unsigned mask, std::vector<StatxAnswer>& answers);

private:
    std::unique_ptr<Pool> m_pool;
};

} // namespace marv
