/*
 * Queues named file writes in a State shared with a single writer job, which runs them in batches
 * off the caller's thread. post and add queue through ask, and claimWriter starts the writer when
 * none runs; the writer sleeps until the batch is due, hurried or stopped, then runs the whole
 * batch with the lock released. The counters asked, ran and batches let flush wait for just what
 * was queued before it, and let stop skip waiting when a flush already gave up. Failed whole
 * writes wait in failed and rejoin the queue at the next ask, flush or stop.
 */
#include "app/model/storage/WriteBehind.h"

#include <algorithm>

namespace pelmora {

// One writer at a time, and never more than the next one waiting for the kind.
WriteBehind::WriteBehind(std::chrono::milliseconds delay, std::chrono::milliseconds limit)
    : m_limit(limit), m_writer("file writes", jobs::Threads::apart, {.atOnce = 1, .waiting = 1}) {
    // The delay lives in State, where ask and retry read it under the mutex when they set due.
    m_state->delay = delay;
}

WriteBehind::~WriteBehind() {
    stop(Clock::now() + m_limit);
}

void WriteBehind::State::retry() {
    for (auto& write : failed) {
        if (waiting.empty())
            due = Clock::now() + delay;
        waiting.push_back(std::move(write));
        // Each rerun counts as asked again, so a flush that follows also waits for it.
        ++asked;
    }
    failed.clear();
}

void WriteBehind::State::ask(Waiting write, Due when) {
    if (write.whole) {
        // A newer whole write of the name makes the failed one moot, so it is never retried.
        std::erase_if(failed, [&](const Waiting& each) { return each.name == write.name; });
        auto same = std::ranges::find_if(
            waiting, [&](const Waiting& each) { return each.whole && each.name == write.name; });
        if (same != waiting.end()) {
            // Replaced in place: the write keeps its queue position and due time, and asked is not
            // raised because that slot was already counted.
            same->write = std::move(write.write);
            if (when == Due::soon)
                hurry = std::max(hurry, asked);
            return;
        }
    }
    // Failed writes rejoin ahead of the new one, in the order they were first asked for.
    retry();
    if (waiting.empty())
        due = Clock::now() + delay;
    waiting.push_back(std::move(write));
    ++asked;
    if (when == Due::soon)
        hurry = std::max(hurry, asked);
}

bool WriteBehind::State::claimWriter() {
    if (writing || stopping || waiting.empty())
        return false;
    // Set under the lock, so two callers posting at once cannot both start a writer.
    writing = true;
    return true;
}

void WriteBehind::startWriter() {
    m_writer.run([state = m_state] { write(state); });
}

void WriteBehind::post(const std::string& name, Write write, Due due) {
    bool start = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ask({name, true, std::move(write)}, due);
        start = m_state->claimWriter();
    }
    // Notified outside the lock, so a sleeping writer rechecks hurry at once for a soon write.
    m_state->wake.notify_all();
    if (start)
        startWriter();
}

void WriteBehind::add(const std::string& name, Write write, Due due) {
    bool start = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ask({name, false, std::move(write)}, due);
        start = m_state->claimWriter();
    }
    m_state->wake.notify_all();
    if (start)
        startWriter();
}

bool WriteBehind::flush(Clock::time_point deadline) {
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    state.retry();
    auto asked = state.asked;
    // Raising hurry to asked ends the writer's delay, since its wait ends once hurry exceeds ran.
    state.hurry = std::max(state.hurry, asked);
    if (state.claimWriter()) {
        lock.unlock();
        startWriter();
        lock.lock();
    }
    state.wake.notify_all();
    bool ran = state.done.wait_until(lock, deadline, [&] { return state.ran >= asked; });
    if (!ran)
        state.gaveUpOn = state.batches;
    return ran;
}

void WriteBehind::stop(Clock::time_point deadline) {
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    // Runs once; the destructor after an explicit stop returns here.
    if (state.stopping)
        return;
    state.retry();
    // Claimed before stopping is set, because claimWriter refuses once stopping.
    bool start = state.claimWriter();
    state.stopping = true;
    if (start) {
        lock.unlock();
        startWriter();
        lock.lock();
    }
    state.wake.notify_all();
    if (state.gaveUpOn == state.batches)
        deadline = Clock::now();
    state.done.wait_until(lock, deadline, [&] { return !state.writing; });
}

std::vector<std::string> WriteBehind::unwritten() const {
    std::lock_guard lock(m_state->mutex);
    std::vector<std::string> names;
    auto note = [&](const std::string& name) {
        if (std::ranges::find(names, name) == names.end())
            names.push_back(name);
    };
    std::ranges::for_each(m_state->running, note);
    for (const auto* list : {&m_state->waiting, &m_state->failed})
        for (const auto& write : *list)
            note(write.name);
    return names;
}

void WriteBehind::write(const std::shared_ptr<State>& shared) {
    State& state = *shared;
    std::unique_lock lock(state.mutex);
    while (!state.waiting.empty()) {
        // Example: with a 1 s delay, a write asked at t=0 runs at t=1 s unless hurry rises above
        // ran or stop is called first.
        state.wake.wait_until(lock, state.due, [&] { return state.stopping || state.hurry > state.ran; });
        auto batch = std::move(state.waiting);
        state.waiting.clear();
        for (const auto& write : batch)
            state.running.push_back(write.name);
        // Unlocked while writing, so post and add can queue the next batch and never wait on a
        // write that hangs.
        lock.unlock();
        std::vector<bool> written;
        for (auto& write : batch) {
            bool reached = false;
            // A write that throws leaves reached false and counts as failed.
            jobs::reported("The write of " + write.name, [&] { reached = write.write(); });
            written.push_back(reached);
        }
        lock.lock();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            auto& write = batch[i];
            if (written[i])
                std::erase_if(state.failed, [&](const Waiting& each) { return each.name == write.name; });
            else if (write.whole && std::ranges::none_of(state.waiting, [&](const Waiting& each) {
                         return each.whole && each.name == write.name;
                     }))
                state.failed.push_back(std::move(write));
        }
        // Counted on failure too: ran counts runs, so a flush ends once its writes were tried.
        state.ran += batch.size();
        ++state.batches;
        state.running.clear();
        state.done.notify_all();
    }
    state.writing = false;
    state.done.notify_all();
}

} // namespace pelmora
