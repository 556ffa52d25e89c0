#include "app/model/Polling.h"

#include <algorithm>

namespace pelmora {

namespace {

constexpr double interval = 0.5;

} // namespace

QCoro::Task<bool> pollUntil(std::shared_ptr<Clock> clock, int rounds, std::function<bool()> done) {
    for (int round = 0; round < rounds; ++round) {
        if (done())
            co_return true;
        auto sleeping = clock->sleep(interval);
        co_await std::move(sleeping);
    }
    co_return done();
}

QCoro::Task<bool> quitAndWait(std::shared_ptr<Clock> clock, std::shared_ptr<RunningApps> apps,
                              std::vector<RunningApp> instances, int rounds) {
    for (const auto& instance : instances)
        apps->terminate(instance);
    auto ended = [apps, instances] {
        return std::all_of(instances.begin(), instances.end(),
                           [&](const RunningApp& instance) { return apps->isTerminated(instance); });
    };
    auto polling = pollUntil(std::move(clock), rounds, ended);
    co_return co_await std::move(polling);
}

} // namespace pelmora
