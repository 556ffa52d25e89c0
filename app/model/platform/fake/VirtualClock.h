#pragma once

#include "app/model/platform/Clock.h"
#include "app/model/platform/Wakeup.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pelmora {

// Time that moves only when the test says so. Sleeps end when advance() passes their deadline, earliest
// first, each with the clock standing at its own deadline; the tolerance is recorded but never used.
class VirtualClock final : public Clock {
public:
    struct Sleep {
        double deadline = 0;
        double tolerance = 0;
        bool operator==(const Sleep&) const = default;
    };

    explicit VirtualClock(Date start = Date{800'000'000}, double continuousStart = 10'000)
        : m_start(start), m_continuousStart(continuousStart) {}

    Date now() const override {
        std::lock_guard lock(m_mutex);
        return m_start + m_elapsed;
    }
    double continuous() const override { return m_continuousStart + elapsed(); }

    QCoro::Task<> sleepUntil(double deadline, double tolerance, std::stop_token stop) override {
        if (stop.stop_requested())
            co_return;
        auto wakeup = std::make_shared<Wakeup>();
        m_sleepers.push_back({{deadline, tolerance}, m_nextOrder++, wakeup, stop});
        auto waiting = Wakeup::wait(wakeup, std::move(stop));
        co_await std::move(waiting);
    }

    // Moves both clocks forward, waking each sleep whose deadline is passed on the way.
    void advance(double seconds) {
        double target = continuous() + seconds;
        while (auto next = due(target)) {
            setElapsed(std::max(elapsed(), next->sleep.deadline - m_continuousStart));
            next->wakeup->wake();
        }
        setElapsed(target - m_continuousStart);
    }

    // Sets the wall clock that many seconds forward, or back when negative, as a time sync steps it;
    // the continuous clock and the sleeps are left alone.
    void stepWallClock(double seconds) {
        std::lock_guard lock(m_mutex);
        m_start = m_start + seconds;
    }

    // The sleeps still waiting, earliest deadline first.
    std::vector<Sleep> sleeping() {
        prune();
        std::vector<Sleep> out;
        for (const auto& sleeper : m_sleepers)
            out.push_back(sleeper.sleep);
        std::sort(out.begin(), out.end(),
                  [](const Sleep& a, const Sleep& b) { return a.deadline < b.deadline; });
        return out;
    }

private:
    struct Sleeper {
        Sleep sleep;
        std::uint64_t order = 0;
        std::weak_ptr<Wakeup> wakeup;
        std::stop_token stop;
    };
    struct Due {
        Sleep sleep;
        std::shared_ptr<Wakeup> wakeup;
    };

    double elapsed() const {
        std::lock_guard lock(m_mutex);
        return m_elapsed;
    }
    void setElapsed(double value) {
        std::lock_guard lock(m_mutex);
        m_elapsed = value;
    }

    // A stopped sleep is over, although its task resumes only from the event loop.
    void prune() {
        std::erase_if(m_sleepers, [](const Sleeper& s) {
            auto wakeup = s.wakeup.lock();
            return !wakeup || wakeup->woken() || s.stop.stop_requested();
        });
    }

    // Takes the sleep that ends first at or before `target`, the one that began first among equals.
    std::optional<Due> due(double target) {
        prune();
        auto first =
            std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper& a, const Sleeper& b) {
                return a.sleep.deadline != b.sleep.deadline ? a.sleep.deadline < b.sleep.deadline
                                                            : a.order < b.order;
            });
        if (first == m_sleepers.end() || first->sleep.deadline > target)
            return std::nullopt;
        Due out{first->sleep, first->wakeup.lock()};
        m_sleepers.erase(first);
        return out;
    }

    Date m_start;
    double m_continuousStart;
    mutable std::mutex m_mutex;
    double m_elapsed = 0;
    std::uint64_t m_nextOrder = 0;
    std::vector<Sleeper> m_sleepers;
};

} // namespace pelmora
