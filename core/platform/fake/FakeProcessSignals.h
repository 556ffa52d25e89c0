#pragma once

#include "core/platform/ProcessSignals.h"
#include "core/platform/fake/FakeProcesses.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace pelmora::fake {

// Signals to a scripted process table: a signal reaches a process of the table whose start time is the
// target's, and ends it unless the test says it outlives that signal. Without a table nothing is
// delivered. Every signal asked for is recorded.
class FakeProcessSignals : public platform::ProcessSignals {
public:
    struct Asked {
        ProcessTarget target;
        platform::Signal signal = platform::Signal::terminate;
        bool delivered = false;

        bool operator==(const Asked&) const = default;
    };

    std::shared_ptr<FakeProcesses> table;
    // The signals each pid outlives.
    std::map<std::int32_t, std::set<platform::Signal>> survives;
    std::vector<Asked> asked;

    bool send(const ProcessTarget& target, platform::Signal signal) override {
        auto status = table ? table->status(target.pid) : std::nullopt;
        bool delivered = status && status->startTime == target.start;
        asked.push_back({target, signal, delivered});
        if (delivered && !survives[target.pid].contains(signal))
            table->remove(target.pid);
        return delivered;
    }

    // The signals that reached a process, in order.
    std::vector<Asked> delivered() const {
        std::vector<Asked> out;
        for (const auto& a : asked)
            if (a.delivered)
                out.push_back(a);
        return out;
    }
};

} // namespace pelmora::fake
