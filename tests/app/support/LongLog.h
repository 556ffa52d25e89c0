#pragma once

#include "core/store/ActivityEntry.h"
#include "core/store/Date.h"
#include "core/store/Json.h"

#include <cstdint>
#include <string>

namespace pelmora::testing {

// A log far beyond what the model lists, as a noisy rule in Log Only leaves it: ten real terminations
// twenty days before `now` (rule "Tidy", 100 MiB each), then `logged` Log Only entries of processes that
// have ended (rule "Watch builder", 10 MiB each, every one another process, "worker 0" the oldest) evenly
// over the `span` seconds before `now`, newest last. As activity.jsonl holds it.
struct LongLog {
    static constexpr std::uint64_t MiB = 1024 * 1024;
    static constexpr int tidied = 10;

    static std::string text(Date now, int logged, double span = 3 * 86400) {
        std::string out;
        auto line = [&](const ActivityEntry& entry) { out += json::compact(entry.toJson()) + "\n"; };
        for (int i = 0; i < tidied; ++i)
            line(ActivityEntry(now - 20 * 86400 + i, "Tidy", "server " + std::to_string(i), "Terminated",
                               100 * MiB, false, "pid:" + std::to_string(70000 + i) + ":1.5", 0, 100 * MiB,
                               0));
        for (int i = 0; i < logged; ++i)
            line(ActivityEntry(now - span + i * (span / logged), "Watch builder",
                               "worker " + std::to_string(i), "Would terminate", 10 * MiB, true,
                               "pid:" + std::to_string(100000 + i) + ":2.5"));
        return out;
    }
};

} // namespace pelmora::testing
