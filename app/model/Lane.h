#pragma once

#include <QFuture>
#include <QPromise>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pelmora {

// Work of one kind that may hang (a sync folder, the login item in the home folder, /proc of a process
// that may be stuck, a file the user named), kept off the shared pool so that it never holds up the
// work there: one job at a time on a thread of its own, the others waiting their turn behind it. A job
// that hangs holds up its own kind alone, and is left behind when its owner goes: nothing waits for it,
// quitting included.
class Lane {
public:
    Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Runs `work` after the jobs asked before it; the future finishes on the lane's thread.
    template <class T>
    QFuture<T> run(std::function<T()> work) {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post([promise, work = std::move(work)] {
            promise->addResult(work());
            promise->finish();
        });
        return future;
    }

private:
    struct Queue {
        std::mutex mutex;
        std::deque<std::function<void()>> jobs;
        bool running = false;
    };

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->jobs.push_back(std::move(job));
            if (m_queue->running)
                return;
            m_queue->running = true;
        }
        // A thread for as long as jobs wait, detached: one that hangs ends with the program.
        std::thread([queue = m_queue] {
            for (;;) {
                std::function<void()> next;
                {
                    std::lock_guard lock(queue->mutex);
                    if (queue->jobs.empty()) {
                        queue->running = false;
                        return;
                    }
                    next = std::move(queue->jobs.front());
                    queue->jobs.pop_front();
                }
                next();
            }
        }).detach();
    }

    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
};

} // namespace pelmora
