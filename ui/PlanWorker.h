// The live preview's worker thread: plays the batch for the newest request
// away from the window's thread, so that typing never waits for a plan of a
// million names. Each request cancels the one before it (its play ends at the
// next name); only the newest plan is handed back, on the window's thread.
// A file is asked whether it may move once per listing (FileRefusals), not
// at every keystroke: the rows are of that listing too.
//
//   PlanWorker worker(this);
//   connect(&worker, &PlanWorker::planned, this, &Preview::show);
//   worker.request(std::move(job));   // job: directory, names, rename request
#pragma once

#include "batch/BatchPlan.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace marv {

struct PlanJob {
    FileDescriptor directory; // open on the listed directory
    std::string path;         // its absolute path
    std::shared_ptr<const NameList> names;
    RenameRequest request;
};

// A plan, or why there is none (the directory could not be read).
struct PlanAnswer {
    std::uint64_t generation = 0;
    std::shared_ptr<const BatchPlan> plan;
    QString failure;
};

class PlanWorker : public QObject {
    Q_OBJECT
public:
    explicit PlanWorker(QObject* parent = nullptr);
    // Cancels what is being planned and waits for the thread to end.
    ~PlanWorker() override;

    // Plans `job` in place of anything asked before; gives its generation.
    std::uint64_t request(PlanJob job);
    // Drops what is asked or being planned; no answer comes for it.
    void cancel();

signals:
    // On the thread of the worker's object, for the newest request only.
    void planned(const marv::PlanAnswer& answer);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<PlanJob> m_next;
    std::uint64_t m_generation = 0; // of the newest request, under m_mutex
    std::atomic<std::uint64_t> m_wanted{0}; // the generation an answer must have to be handed on
    std::atomic<bool> m_cancelled{false};   // the play under way is no longer wanted
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace marv

Q_DECLARE_METATYPE(marv::PlanAnswer)
