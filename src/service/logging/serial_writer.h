#pragma once
// One writer thread per file: jobs run strictly in the order they were posted, so callers on the UI
// thread never block on the disk and records keep their call order.
#include <QCoro/QCoroTask>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tavro {

class SerialWriter {
public:
    SerialWriter();
    ~SerialWriter();
    SerialWriter(const SerialWriter &) = delete;
    SerialWriter &operator=(const SerialWriter &) = delete;

    // Queues a job; a job that throws loses only itself.
    void post(std::function<void()> job);
    // Queues a job and completes on the caller's event loop once it has run.
    QCoro::Task<> run(std::function<void()> job);
    // Blocks until every queued job has run (tests, benchmarks and process exit).
    void drain();
    // Whether more jobs waited behind the running one when it started (asked from a job, on the
    // writer thread; read without the lock so the callers' posts are not slowed).
    bool hasQueued() const;

private:
    void loop();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_waiting = false; // the writer sleeps on m_wake
    bool m_moreQueued = false; // writer thread only
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace tavro
