/*
 * Keeps one thread that takes the newest job, plays it with planBatch() and posts the answer to
 * the object's own thread, where planned() is emitted. Jobs do not queue up: m_next holds at most
 * one, and a new request replaces it. m_mutex guards the handover, while the generation numbers
 * decide, once when the play ends and again on delivery, whether an answer is still wanted.
 */
#include "ui/PlanWorker.h"

#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <QMetaObject>
#include <QPointer>

namespace marv {

PlanWorker::PlanWorker(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<marv::PlanAnswer>();
    // Started last, when the members run() uses are all constructed.
    m_thread = std::thread([this] { run(); });
}

PlanWorker::~PlanWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
        m_next.reset();
        m_cancelled = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::uint64_t PlanWorker::request(PlanJob job)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        generation = ++m_generation;
        m_wanted = generation;
        m_next = std::move(job);
        m_cancelled = true; // the play under way, if any
    }
    m_wake.notify_one();
    return generation;
}

void PlanWorker::cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A number no job carries, so an answer already finished or posted fails the checks: with job
    // 4 under way, m_wanted becomes 5.
    m_wanted = ++m_generation;
    m_next.reset();
    m_cancelled = true;
}

void PlanWorker::run()
{
    // What the files of the list last planned answered, for the next
    // keystroke over the same list.
    std::shared_ptr<const NameList> refusalsFor;
    FileRefusals refusals;
    for (;;) {
        PlanJob job;
        std::uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_ending || m_next.has_value(); });
            if (m_ending)
                return;
            job = std::move(*m_next);
            m_next.reset();
            generation = m_generation;
            // Cleared under the lock that takes the job; done later, it could wipe out the cancel
            // of a request arriving in between.
            m_cancelled = false;
        }
        PlanAnswer answer;
        answer.generation = generation;
        try {
            // A new listing: its files are asked afresh.
            if (job.names != refusalsFor) {
                // The lists are compared by pointer, not by content. Holding the old one also
                // keeps its address from being reused by a new list.
                refusalsFor = job.names;
                refusals.reset(job.names->size());
            }
            std::optional<BatchPlan> plan =
                planBatch(std::move(job.directory), job.path, *job.names, job.request, m_cancelled, &refusals);
            if (!plan)
                continue;
            answer.plan = std::make_shared<const BatchPlan>(std::move(*plan));
        } catch (const EInOutError& error) {
            answer.failure = QString::fromUtf8(displayText(ioErrorText(error.code())));
        } catch (const std::exception& error) {
            answer.failure = QString::fromUtf8(error.what());
        }
        if (m_wanted.load() != generation)
            continue;
        // Handed to the object's thread; an answer overtaken meanwhile is dropped there.
        QMetaObject::invokeMethod(
            this,
            [this, answer = std::move(answer)] {
                if (answer.generation == m_wanted.load())
                    emit planned(answer);
            },
            Qt::QueuedConnection);
    }
}

} // namespace marv
