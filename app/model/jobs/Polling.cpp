/*
 * Asks running apps to quit and polls, on the continuous clock, until they have all ended. Each
 * question goes through ProcessWork with a time limit, so a desktop or process that does not
 * answer gives false rather than a hang.
 */
#include "app/model/jobs/Polling.h"

#include <algorithm>

namespace pelmora {

namespace {

// Seconds slept after each failed check: with rounds 3 the check runs up to four times, over about
// 1.5 seconds of sleep.
constexpr double interval = 0.5;

} // namespace

QCoro::Task<bool> pollUntil(std::shared_ptr<Clock> clock, int rounds,
                            std::function<QCoro::Task<bool>()> done) {
    for (int round = 0; round < rounds; ++round) {
        auto checking = done();
        if (co_await std::move(checking))
            co_return true;
        auto sleeping = clock->sleep(interval);
        co_await std::move(sleeping);
    }
    // The final check after the last sleep; with rounds 0 it is the only one.
    auto checking = done();
    co_return co_await std::move(checking);
}

QCoro::Task<bool> allEnded(ProcessWork work, std::shared_ptr<RunningApps> apps,
                           std::vector<RunningApp> instances) {
    // Reads the status of each main process, which no process can hold up.
    auto asking = work.run<bool>(
        ProcessWork::Kind::processes,
        [apps, instances] {
            return std::all_of(instances.begin(), instances.end(),
                               [&](const RunningApp& instance) { return apps->isTerminated(instance); });
        },
        processPatience);
    auto ended = co_await std::move(asking);
    // An answer that did not come in time reads as not ended.
    co_return ended.value_or(false);
}

QCoro::Task<bool> quitAndWait(std::shared_ptr<Clock> clock, ProcessWork work,
                              std::shared_ptr<RunningApps> apps, std::vector<RunningApp> instances,
                              int rounds) {
    auto asking = work.run<bool>(
        ProcessWork::Kind::apps,
        [apps, instances] {
            for (const auto& instance : instances)
                apps->terminate(instance);
            return true;
        },
        appPatience);
    // Its answer is dropped: polling only waits for the request to have gone out.
    co_await std::move(asking);
    auto ended = [work, apps, instances] { return allEnded(work, apps, instances); };
    auto polling = pollUntil(std::move(clock), rounds, ended);
    co_return co_await std::move(polling);
}

} // namespace pelmora
