#include "app/model/jobs/Kind.h"

#include "app/model/Logging.h"

#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace pelmora::jobs {

std::exception_ptr reported(std::string_view what, const std::function<void()>& work) {
    try {
        work();
        return nullptr;
    } catch (...) {
        auto thrown = std::current_exception();
        qCWarning(modelLog, "%.*s failed: %s", static_cast<int>(what.size()), what.data(),
                  describe(thrown).c_str());
        return thrown;
    }
}

std::string describe(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

struct Kind::State {
    std::string name;
    // How the log names a job of the kind.
    std::string job;
    Threads threads;
    Limits limits;
    std::mutex mutex;
    std::deque<Job> waiting;
    // Threads made, counting those that linger.
    int running = 0;
    // Threads lingering for the next job, and what wakes them.
    std::size_t idle = 0;
    std::condition_variable more;
    bool ended = false;
};

Kind::Kind(std::string name, Threads threads, Limits limits) : m_state(std::make_shared<State>()) {
    m_state->job = "A job of the kind \"" + name + "\"";
    m_state->name = std::move(name);
    m_state->threads = threads;
    m_state->limits = limits;
}

Kind::~Kind() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        dropped.swap(m_state->waiting);
        m_state->ended = true;
    }
    m_state->more.notify_all();
    for (auto& job : dropped)
        job.fail(std::make_exception_ptr(Refused("its kind ended before its turn")));
}

const std::string& Kind::name() const {
    return m_state->name;
}

void Kind::post(Job job) {
    std::unique_lock lock(m_state->mutex);
    if (m_state->idle > m_state->waiting.size()) {
        m_state->waiting.push_back(std::move(job));
        lock.unlock();
        m_state->more.notify_one();
        return;
    }
    if (m_state->running < m_state->limits.atOnce) {
        ++m_state->running;
        lock.unlock();
        drain(m_state, std::move(job));
        return;
    }
    if (m_state->waiting.size() < m_state->limits.waiting) {
        m_state->waiting.push_back(std::move(job));
        return;
    }
    lock.unlock();
    qCWarning(modelLog, "A job of the kind \"%s\" was refused: %zu waited already.", m_state->name.c_str(),
              m_state->limits.waiting);
    job.fail(std::make_exception_ptr(Refused("earlier work of its kind has not ended")));
}

// One job after the other on the same thread while any wait, rather than a thread each. Work apart from
// the shared pool has a thread of its own for as long as its jobs wait and then lingers, made by whoever
// asked and so running as they do (with their capabilities), and never joined: one that hangs ends with
// the program.
void Kind::drain(const std::shared_ptr<State>& state, Job job) {
    auto runner = [state, job]() mutable {
        for (;;) {
            if (auto thrown = reported(state->job, job.run))
                job.fail(thrown);
            std::unique_lock lock(state->mutex);
            if (state->waiting.empty() && state->threads == Threads::apart &&
                state->limits.linger > std::chrono::milliseconds::zero() && !state->ended) {
                ++state->idle;
                state->more.wait_for(lock, state->limits.linger,
                                     [&] { return !state->waiting.empty() || state->ended; });
                --state->idle;
            }
            if (state->waiting.empty()) {
                --state->running;
                return;
            }
            job = std::move(state->waiting.front());
            state->waiting.pop_front();
        }
    };
    if (state->threads == Threads::shared) {
        QThreadPool::globalInstance()->start(std::move(runner));
        return;
    }
    try {
        std::thread(std::move(runner)).detach();
    } catch (const std::system_error& e) {
        {
            std::lock_guard lock(state->mutex);
            --state->running;
        }
        qCWarning(modelLog, "%s could not start: %s", state->job.c_str(), e.what());
        job.fail(std::current_exception());
    }
}

} // namespace pelmora::jobs
