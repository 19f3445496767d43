/*
 * Runs posted jobs one at a time on a single thread owned by the object. Callers add to m_jobs
 * under m_mutex, and loop() takes jobs from the front and runs them unlocked, so posting never
 * waits for a running job.
 */
#include "service/logging/serial_writer.h"
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <memory>

namespace tavro {

// The thread starts here and uses the mutex, conditions and flags at once, so m_thread must stay
// the last member declared.
SerialWriter::SerialWriter() : m_thread([this] { loop(); }) {}

SerialWriter::~SerialWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialWriter::post(std::function<void()> job) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        wake = m_waiting;
    }
    // A busy writer finds the job before it waits again; only a sleeping one needs the wake-up call.
    if (wake)
        m_wake.notify_one();
}

QCoro::Task<> SerialWriter::run(std::function<void()> job) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    post([promise, job = std::move(job)] {
        try {
            job();
        } catch (...) {
        }
        // Finishing after the catch means a job that throws still resumes its awaiting coroutine.
        promise->finish();
    });
    co_await done;
}

void SerialWriter::drain() {
    std::unique_lock lock(m_mutex);
    // Waiting for m_busy too covers the job already taken off the queue; calling this from a job
    // would wait for itself.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

bool SerialWriter::hasQueued() const { return m_moreQueued; }

void SerialWriter::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_waiting = true;
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        m_waiting = false;
        // Stop counts only once the queue is empty, so the destructor's join waits for the jobs
        // still queued.
        if (m_jobs.empty()) {
            if (m_stop)
                return;
            continue;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        m_moreQueued = !m_jobs.empty();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A failed write loses only its own record.
        }
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

} // namespace tavro
