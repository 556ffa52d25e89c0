#include "app/model/rules/RuleRunner.h"
#include "app/model/jobs/Polling.h"
#include "app/model/text/UserLocale.h"
#include "core/rules/RuleEngine.h"
#include "core/system/ProcessReader.h"
#include "core/text/Text.h"

#include <QPointer>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pelmora {

namespace {

constexpr int quitChecks = 20;
// How long after a relaunch the app's memory is measured again, and how long the measurement may take.
constexpr double relaunchSettle = 60;
constexpr double measurePatience = 10;

std::string label(RuleAction action) {
    switch (action) {
    case RuleAction::notify:
        return "Notify";
    case RuleAction::terminate:
        return "Terminate";
    case RuleAction::quit:
        return "Quit";
    case RuleAction::relaunch:
        return "Relaunch";
    case RuleAction::lowerPriority:
        return "Lower Priority";
    }
    return {};
}

// What came of a decision: the short text of the log, the sentence that titles the notification, and
// the memory it freed when it freed some.
struct Outcome {
    std::string text;
    std::string message;
    bool failed = false;
    // An app opened again: what it freed shows only once it has settled.
    bool reopened = false;
    std::optional<std::uint64_t> freed;
    std::optional<std::uint64_t> freedCompressed;
};

Outcome done(std::string text, std::string message) {
    Outcome outcome;
    outcome.text = std::move(text);
    outcome.message = std::move(message);
    return outcome;
}

Outcome failed(std::string text, std::string message) {
    Outcome outcome = done(std::move(text), std::move(message));
    outcome.failed = true;
    return outcome;
}

// The subject is gone: what it held counts as freed.
Outcome freedAll(std::string text, std::string message, const Decision& decision) {
    Outcome outcome = done(std::move(text), std::move(message));
    outcome.freed = decision.memory;
    outcome.freedCompressed = decision.compressed;
    return outcome;
}

QCoro::Task<Outcome> quitApps(std::shared_ptr<Clock> clock, ProcessWork work,
                              std::shared_ptr<RunningApps> apps, std::vector<RunningApp> instances,
                              Decision decision) {
    const std::string& title = decision.title;
    if (instances.empty())
        co_return failed("Not running", title + " was not running");
    auto quitting =
        quitAndWait(std::move(clock), std::move(work), std::move(apps), std::move(instances), quitChecks);
    if (co_await std::move(quitting))
        co_return freedAll("Quit", "Quit " + title, decision);
    co_return done("Asked to quit", "Asked " + title + " to quit");
}

// Footprint and compressed bytes of every process of the app at that bundle path, read afresh.
std::pair<std::uint64_t, std::uint64_t> appMemory(const platform::Processes& processes, AppResolver& apps,
                                                  const std::string& bundlePath) {
    std::pair<std::uint64_t, std::uint64_t> sum{0, 0};
    ProcessReader reader(processes);
    for (const auto& sample : reader.readAll()) {
        if (apps.bundlePath(sample) == bundlePath) {
            sum.first += sample.footprint;
            sum.second += sample.compressed;
        }
    }
    return sum;
}

std::uint64_t lessBy(std::uint64_t before, std::uint64_t now) {
    return now < before ? before - now : 0;
}

// The rows with each app used since their sample counted as used then, the app in front up to `now`.
SharedRows usedSinceSample(const SharedRows& rows, const FrontWatch& front, Date now) {
    std::map<std::string, std::optional<Date>> used;
    std::optional<std::vector<ProcRow>> changed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& bundlePath = rows[i].appBundlePath;
        if (!bundlePath)
            continue;
        auto found = used.find(*bundlePath);
        if (found == used.end())
            found = used.emplace(*bundlePath, front.lastUseSinceSample(*bundlePath, now)).first;
        if (!found->second || *found->second <= rows[i].unusedSince)
            continue;
        if (!changed)
            changed.emplace(rows.get());
        (*changed)[i].unusedSince = *found->second;
    }
    return changed ? SharedRows(std::move(*changed)) : rows;
}

} // namespace

RuleRunner::RuleRunner(Services services, ProcessWork work, const ProcessLines& lines,
                       ProcessControl& control, const RuleBook& rules, ActivityLog& activityLog,
                       UserDesktop& desktop, const Settings& settings, const FrontWatch& front,
                       QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_work(std::move(work)), m_lines(lines),
      m_control(control), m_rules(rules), m_activityLog(activityLog), m_desktop(desktop),
      m_settings(settings), m_front(front) {}

// A program the session starts by itself (a service of the user's service manager, which may restart
// it, a service the session bus starts on demand, or a child of the session's own processes) is
// terminated by rules once per run: should the session start it again, rules leave it alone, as ending
// it would only start it again. What the user ends by hand, and apps a rule quits, are not concerned.
bool RuleRunner::leaveRestartedAlone(Decision& decision) {
    if (decision.rule.dryRun || decision.rule.action != RuleAction::terminate)
        return false;
    const Protection& protection = m_lines.snapshot().protection;
    // This program and the processes it runs under (a terminal's shell, say) start nothing by
    // themselves: what their children are is the user's doing.
    std::set<std::int32_t> ownLine;
    for (std::int32_t pid = protection.selfPID; pid >= 2 && ownLine.insert(pid).second;) {
        const ProcRow* row = m_control.rowOf(pid);
        if (!row)
            break;
        pid = row->sample.ppid;
    }
    auto startedBySession = [&](const ProcSample& sample) {
        return sample.userService || sample.busActivated ||
               (protection.session.contains(sample.ppid) && !ownLine.contains(sample.ppid));
    };
    std::vector<std::string> ending;
    std::erase_if(decision.pids, [&](std::int32_t pid) {
        const ProcRow* row = m_control.rowOf(pid);
        const ProcSample* sample = row ? &row->sample : nullptr;
        if (!sample || !startedBySession(*sample))
            return false;
        const std::string& program = row->sample.path.empty() ? row->sample.name : row->sample.path;
        if (!m_sessionEnded.contains(program)) {
            ending.push_back(program);
            return false;
        }
        if (m_sessionRestartsTold.insert(program).second)
            m_services.log->info("Left alone process " + std::to_string(pid) + " (" + row->sample.name +
                                 "): the session starts it again after a rule ended it");
        return true;
    });
    if (decision.pids.empty())
        return true;
    m_sessionEnded.insert(ending.begin(), ending.end());
    return false;
}

// Each decision runs as a task of its own; the waits suspend it, and once the runner is gone it ends
// quietly at its next step.
QCoro::Task<> RuleRunner::carryOut(Decision decision) {
    QPointer<RuleRunner> self(this);
    auto clock = m_services.clock;
    const Rule& rule = decision.rule;
    const std::string& title = decision.title;
    auto instances = m_control.runningApps(decision.pids);
    std::optional<std::string> bundlePath;
    if (!instances.empty() && !instances.front().app.bundlePath.empty())
        bundlePath = instances.front().app.bundlePath;
    // The last look, made just before the request is handed over with nothing between them on this
    // thread: the user may have brought the app forward since the sample, or be doing so. The rule may
    // judge it again later.
    if (inUseNow(decision)) {
        m_services.log->info(rule.name + ": Left alone " + title + ": it may be in use");
        m_lastFired.erase(RuleEngine::cooldownKey(rule, decision.subjectKey));
        co_return;
    }

    Outcome outcome;
    if (rule.dryRun) {
        outcome = done("Would " + text::lowercased(label(rule.action)), title + " is over its limit");
    } else {
        // Awaited calls are statements of their own (Polling.h).
        switch (rule.action) {
        case RuleAction::notify:
            outcome = done("Notified", title + " is over its limit");
            break;
        case RuleAction::terminate: {
            auto ending = m_control.terminate(decision.pids, false);
            if (co_await std::move(ending))
                outcome = freedAll("Terminated", "Stopped " + title, decision);
            else
                outcome = failed("Still running", "Could not stop " + title);
            break;
        }
        case RuleAction::quit: {
            auto quitting = quitApps(clock, m_work, m_services.runningApps, instances, decision);
            outcome = co_await std::move(quitting);
            break;
        }
        case RuleAction::relaunch: {
            auto relaunching = m_control.relaunch(decision.pids);
            RelaunchOutcome result = co_await std::move(relaunching);
            outcome = result.reopened ? done(std::move(result.text), "Restarted " + title)
                                      : failed(std::move(result.text), "Could not restart " + title);
            outcome.reopened = result.reopened;
            break;
        }
        case RuleAction::lowerPriority: {
            auto lowering = m_control.lowerPriority(decision.pids);
            bool lowered = co_await std::move(lowering);
            outcome = lowered ? done("Lowered priority", "Lowered the priority of " + title)
                              : failed("Priority unchanged", "Could not lower the priority of " + title);
            break;
        }
        }
    }
    if (!self)
        co_return;

    Date date = clock->now();
    m_services.log->info(rule.name + ": " + outcome.text + " " + title);
    if (m_settings.notifyOnAction() && (rule.action == RuleAction::notify || !rule.dryRun)) {
        std::string reason = decision.reason(date, userLocale());
        m_desktop.notify(outcome.message, outcome.failed ? outcome.text + ". " + reason : reason,
                         AppSection::activity);
    }

    if (outcome.reopened && bundlePath) {
        auto settling = clock->sleep(relaunchSettle);
        co_await std::move(settling);
        if (!self)
            co_return;
        // A full reading of the machine, kept off the main thread like the sampler's; the arguments of a
        // stuck process may hold it up, and then what was freed is not known.
        auto measuring = m_work.run<std::pair<std::uint64_t, std::uint64_t>>(
            ProcessWork::Kind::stuck,
            [processes = m_services.processes, apps = m_services.apps, path = *bundlePath] {
                return appMemory(*processes, *apps, path);
            },
            measurePatience);
        auto measured = co_await std::move(measuring);
        if (!self)
            co_return;
        if (measured) {
            outcome.freed = lessBy(decision.memory, measured->first);
            outcome.freedCompressed = lessBy(decision.compressed, measured->second);
        }
    }

    ActivityEntry entry(date, rule.name, title, outcome.text, decision.memory, rule.dryRun,
                        decision.subjectKey, decision.compressed, outcome.freed, outcome.freedCompressed);
    m_activityLog.log(std::move(entry));
}

bool RuleRunner::inUseSinceSample(const Decision& decision) const {
    if (decision.rule.target.as<RuleTarget::App>() && !m_front.known())
        return true;
    return std::any_of(decision.pids.begin(), decision.pids.end(), [this](std::int32_t pid) {
        const ProcRow* row = m_control.rowOf(pid);
        return row && row->appBundlePath && m_front.usedSinceSample(*row->appBundlePath);
    });
}

// A switch the source has seen but not yet handed to this thread may have brought any app forward.
bool RuleRunner::inUseNow(const Decision& decision) const {
    if (inUseSinceSample(decision))
        return true;
    bool concernsApps = decision.rule.target.as<RuleTarget::App>() ||
                        std::any_of(decision.pids.begin(), decision.pids.end(), [this](std::int32_t pid) {
                            const ProcRow* row = m_control.rowOf(pid);
                            return row && row->appBundlePath;
                        });
    return concernsApps && m_front.changeUntold();
}

// The sample may be some seconds old: what the user brought to the front since counts before any app is
// judged unused.
void RuleRunner::run(Date now) {
    World current = m_lines.world();
    if (current.frontmostKnown)
        current.rows = usedSinceSample(current.rows, m_front, m_services.clock->now());
    RuleEngine::forgetCooledDown(m_lastFired, now, current.rows);
    auto decisions = RuleEngine::decisions(m_rules.rules(), current, now, m_lastFired);
    for (auto& decision : decisions) {
        if (inUseSinceSample(decision))
            continue;
        bool allLowered = std::all_of(decision.pids.begin(), decision.pids.end(),
                                      [this](std::int32_t pid) { return m_control.lowered().contains(pid); });
        if (decision.rule.action == RuleAction::lowerPriority && allLowered)
            continue;
        if (leaveRestartedAlone(decision))
            continue;
        m_lastFired[RuleEngine::cooldownKey(decision.rule, decision.subjectKey)] = now;
        carryOut(std::move(decision));
    }
}

} // namespace pelmora
