#include "sys/StatxBatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace marv {

namespace {

// Below this many names a question is asked at once: waking a helper costs
// more than it saves.
constexpr std::size_t kNamesToShare = 512;
// The part a thread takes at a time: small enough that the threads finish a
// question together, large enough that taking one costs nothing beside its calls.
constexpr std::size_t kNamesPerPart = 64;
#ifndef MARV_STATX_MOST_HELPERS
#define MARV_STATX_MOST_HELPERS 7
#endif
constexpr unsigned kMostHelpers = MARV_STATX_MOST_HELPERS;

void askEach(int directoryFd, const char* const* names, int flags, unsigned mask, StatxAnswer* answers,
             std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        struct statx info {};
        StatxAnswer& answer = answers[i];
        answer.error = ::statx(directoryFd, names[i], flags, mask, &info) == 0 ? 0 : errno;
        answer.uid = info.stx_uid;
        answer.attributes = info.stx_attributes;
        answer.attributesMask = info.stx_attributes_mask;
    }
}

} // namespace

struct StatxBatch::Job {
    std::function<void(std::size_t, int)> work;
    std::size_t parts = 0;
    std::atomic<std::size_t> nextPart{0};
    std::atomic<std::size_t> partsDone{0};
};

struct StatxBatch::Pool {
    Pool(int directoryFd, unsigned most) : directory(directoryFd), mostHelpers(most) { }

    ~Pool()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& helper : helpers)
            helper.join();
    }

    // Asks the parts of `job` that no one took yet, through `at`.
    void takeParts(Job& job, int at)
    {
        for (;;) {
            const std::size_t part = job.nextPart.fetch_add(1, std::memory_order_relaxed);
            if (part >= job.parts)
                return;
            job.work(part, at);
            if (job.partsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == job.parts) {
                // Under the lock, so that a waiter between its check and its sleep hears it.
                const std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }

    void help()
    {
        // A descriptor of its own; where none can be had, the shared one.
        const int own = ::openat(directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0)
            static_cast<void>(::setpriority(PRIO_PROCESS, ::gettid(), std::min(19, nice + 5)));
        const int at = own >= 0 ? own : directory;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                break; // stopping
            const std::shared_ptr<Job> job = jobs.front();
            lock.unlock();
            takeParts(*job, at);
            lock.lock();
            // Every part of it taken: the next question's turn.
            if (!jobs.empty() && jobs.front() == job)
                jobs.pop_front();
        }
        lock.unlock();
        if (own >= 0)
            ::close(own);
    }

    // Starts helpers up to `wanted` (at most mostHelpers); fewer where no
    // thread can be had, the waiting thread then asks what they would have.
    void startHelpers(std::size_t wanted)
    {
        wanted = std::min<std::size_t>(wanted, mostHelpers);
        try {
            while (helpers.size() < wanted)
                helpers.emplace_back(&Pool::help, this);
        } catch (const std::system_error&) {
            mostHelpers = unsigned(helpers.size());
        }
    }

    const int directory;
    unsigned mostHelpers;
    std::vector<std::thread> helpers;
    std::mutex mutex;
    std::condition_variable wake;     // a question came, or the pool ends
    std::condition_variable finished; // a question's last part was answered
    std::deque<std::shared_ptr<Job>> jobs; // questions with parts not yet taken, in order
    bool stopping = false;
};

unsigned StatxBatch::helpersForThisMachine()
{
    // The cores this process may run on (taskset, a container's share), else all of them.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int count = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    const unsigned cores = std::max(1u, count > 0 ? unsigned(count) : std::thread::hardware_concurrency());
    return std::min(cores - 1, kMostHelpers);
}

StatxBatch::StatxBatch(int directoryFd) : StatxBatch(directoryFd, helpersForThisMachine()) { }

StatxBatch::StatxBatch(int directoryFd, unsigned helpers) : m_pool(std::make_unique<Pool>(directoryFd, helpers)) { }

StatxBatch::~StatxBatch() = default;

StatxBatch::Question StatxBatch::start(const std::vector<const char*>& names, int flags, unsigned mask,
                                       std::vector<StatxAnswer>& answers)
{
    Pool& pool = *m_pool;
    const std::size_t count = names.size();
    if (count < kNamesToShare || pool.mostHelpers == 0) {
        askEach(pool.directory, names.data(), flags, mask, answers.data(), count);
        return {};
    }
    const char* const* asked = names.data();
    StatxAnswer* into = answers.data();
    return startParts((count + kNamesPerPart - 1) / kNamesPerPart,
                      [asked, into, count, flags, mask](std::size_t part, int at) {
                          const std::size_t from = part * kNamesPerPart;
                          askEach(at, asked + from, flags, mask, into + from, std::min(kNamesPerPart, count - from));
                      });
}

StatxBatch::Question StatxBatch::startParts(std::size_t parts, std::function<void(std::size_t, int)> work)
{
    Question question;
    if (parts == 0)
        return question;
    Pool& pool = *m_pool;
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->parts = parts;
    {
        // Helpers for this question's parts and those still waiting for one.
        std::size_t waiting = 0;
        {
            const std::lock_guard<std::mutex> lock(pool.mutex);
            waiting = pool.jobs.size();
        }
        pool.startHelpers(parts + waiting);
    }
    if (pool.helpers.empty()) {
        // No thread to be had: the work is done here and now.
        pool.takeParts(*job, pool.directory);
        return question;
    }
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        pool.jobs.push_back(job);
    }
    const std::size_t toWake = std::min(job->parts, pool.helpers.size());
    for (std::size_t i = 0; i < toWake; ++i)
        pool.wake.notify_one();
    question.m_pool = &pool;
    question.m_job = std::move(job);
    return question;
}

void StatxBatch::ask(const std::vector<const char*>& names, int flags, unsigned mask,
                     std::vector<StatxAnswer>& answers)
{
    start(names, flags, mask, answers).wait();
}

StatxBatch::Question& StatxBatch::Question::operator=(Question&& other) noexcept
{
    if (this != &other) {
        wait();
        m_pool = other.m_pool;
        m_job = std::move(other.m_job);
        other.m_pool = nullptr;
    }
    return *this;
}

bool StatxBatch::Question::answered() const
{
    return m_job == nullptr || m_job->partsDone.load(std::memory_order_acquire) == m_job->parts;
}

void StatxBatch::Question::wait()
{
    if (m_job == nullptr)
        return;
    Pool& pool = *m_pool;
    Job& job = *m_job;
    // The parts no helper took yet are asked here rather than waited for.
    pool.takeParts(job, pool.directory);
    if (job.partsDone.load(std::memory_order_acquire) != job.parts) {
        std::unique_lock<std::mutex> lock(pool.mutex);
        pool.finished.wait(lock, [&] { return job.partsDone.load(std::memory_order_acquire) == job.parts; });
    }
    m_job.reset();
    m_pool = nullptr;
}

} // namespace marv
