#pragma once

#include "core/rules/Rule.h"
#include "core/store/Date.h"
#include "core/text/Locale.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

// One rule acting on one subject: an app, a process or an agent session.
struct Decision {
    Rule rule;
    // The subject's identity across ticks, for cooldowns and the activity log.
    std::string subjectKey;
    std::string title;
    std::vector<std::int32_t> pids;
    std::uint64_t memory = 0;
    // The latest among the subject's processes: it is unused only since the last of them was used.
    Date unusedSince;
    std::uint64_t compressed = 0;

    RuleAction action() const { return rule.action; }
    bool dryRun() const { return rule.dryRun; }

    // Why the rule acts, in `locale`: "Slack had been unused for 2 hr, 5 min and was using 1.6 GB, over
    // the 1.5 GB limit. Rule: Restart Slack." An unused time under a minute reads as one minute.
    std::string reason(Date now, const Locale& locale) const;

    bool operator==(const Decision&) const = default;
};

} // namespace pelmora
