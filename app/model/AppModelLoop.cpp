/*
 * Drives the model's polling loop. restartLoop starts runLoop as a detached coroutine that calls
 * tick and then sleeps, over and over, until its stop token fires or the model is destroyed. Each
 * tick samples the processes and stores the snapshot. It updates the machine's swap and
 * memory-pressure history, may warn about swap, builds suggestions and finally runs the rules.
 * m_ticking and m_tickAgain are shared between restartLoop and runLoop so that a restart requested
 * mid-tick runs another tick rather than a second loop.
 */
#include "app/model/AppModel.h"
#include "app/model/jobs/Background.h"
#include "app/model/text/Format.h"
#include "core/history/HistoryMath.h"
#include "core/suggestions/Simulators.h"
#include "core/system/Priority.h"
#include "core/system/ProcessReader.h"
#include "core/text/LocaleFormat.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace pelmora {

namespace {

// Seconds of sample time between refreshes of the service manager's pids.
constexpr double launchdInterval = 300;
constexpr double swapWarningInterval = 3600;
// 2^30 bytes (1 GiB); the visible suggestions together must free at least this much before a
// notice is sent.
constexpr std::uint64_t noticeMemory = std::uint64_t{1} << 30;
// Seconds memory pressure must stay above normal before a notice, and at least 86400 seconds (one
// day) between notices.
constexpr double noticePressure = 300;
constexpr double noticeInterval = 86400;
// The loop's sleep while no window of the application is visible.
constexpr double noWindowPeriod = 60;

using Ports = std::map<std::int32_t, std::vector<int>>;

} // namespace

// Demo mode never polls.
void AppModel::restartLoop() {
    if (m_demo)
        return;
    // A tick is in progress, so flag it instead; runLoop then skips its sleep and ticks again at
    // once.
    if (m_ticking) {
        m_tickAgain = true;
        return;
    }
    // The previous loop ends at its next check of the token; the new loop gets a fresh token.
    if (m_loop)
        m_loop->request_stop();
    m_loop.emplace();
    // The task is started and not awaited; it lives on by itself.
    runLoop(this, m_services.clock, m_loop->get_token());
}

// The model is held by QPointer so that each pass can notice its destruction after an await.
QCoro::Task<> AppModel::runLoop(QPointer<AppModel> model, std::shared_ptr<Clock> clock,
                                std::stop_token stop) {
    // Awaited calls are statements of their own (Polling.h).
    while (!stop.stop_requested() && model) {
        model->m_ticking = true;
        auto ticking = model->tick();
        co_await std::move(ticking);
        // The model may have been destroyed during the tick.
        if (!model)
            co_return;
        model->m_ticking = false;
        if (stop.stop_requested())
            co_return;
        // Clears the flag while reading it, so one restart request causes exactly one extra tick.
        if (std::exchange(model->m_tickAgain, false))
            continue;
        double period = model->sleepPeriod();
        auto sleeping = clock->sleep(period, period / 5, stop);
        co_await std::move(sleeping);
    }
}

// With no window visible the loop wakes every 60 seconds; otherwise it uses the open interval
// clamped to the setting's range. Example: an interval of 5 sleeps 5 seconds, passing 1 as the
// second argument.
double AppModel::sleepPeriod() const {
    if (!m_windowVisible)
        return noWindowPeriod;
    return static_cast<double>(setting::openInterval.clamp(m_settings.openInterval()));
}

QCoro::Task<> AppModel::tick() {
    QPointer<AppModel> self(this);
    std::optional<std::string> front;
    if (auto app = m_front->app())
        front = app->bundlePath;
    // The taken switches are marked counted only after a successful sample.
    auto taken = m_front->take();
    // Awaited calls are statements of their own (Polling.h).
    auto sample = m_sampler->sample(std::move(taken.switches), std::move(front), m_front->watchedSince());
    auto sampling = jobs::outcome(std::move(sample));
    auto sampled = co_await std::move(sampling);
    // A reading that failed (and was logged) leaves the lines as they were until the next tick. The
    // sampler noted the switches before reading; they stay uncounted until a snapshot counts them.
    if (!self || !sampled.value)
        co_return;

    // From here on, latest refers to the snapshot now held by m_lines.
    m_lines.setSnapshot(std::move(*sampled.value));
    m_front->counted(taken.upTo);
    m_activityLog.follow(m_lines.snapshot().rows);
    m_heapTrim.observe(m_lines.snapshot().rows.size());
    // Until the wait below the latest snapshot is this tick's; after it only its date and memory count.
    const Snapshot& latest = m_lines.snapshot();
    Date now = latest.date;
    SystemMemory memory = latest.memory;
    m_lines.record(latest);
    m_machine.record(latest);
    // Swap growth and read-back are derived from the stored moments; memory counts as tight from
    // the pressure together with both.
    auto growth = HistoryMath::swapGrowth(m_machine.moments(), memory.swapUsed, now);
    m_machine.setSwapGrowth(growth ? std::optional(growth->amount) : std::nullopt);
    auto readBack = HistoryMath::readBack(m_machine.moments(), memory.swapIns, now);
    m_machine.setReadBack(readBack ? std::optional(readBack->amount) : std::nullopt);
    m_machine.setMemoryTight(
        HistoryMath::isTight(memory.pressure, m_machine.swapGrowth(), m_machine.readBack()));
    warnAboutSwap(latest);

    m_control.review(latest);
    m_advisor.record(latest.rows, now);

    // The refresh is awaited, so the model may be gone afterwards.
    if (now - m_projects.launchdChecked() >= launchdInterval) {
        auto refreshing = m_projects.refreshLaunchd(now);
        co_await std::move(refreshing);
        if (!self)
            co_return;
    }

    auto simulatorName = [home = m_services.paths.home()](const std::string& device) {
        return Simulators::name(device, home);
    };
    // The advisor asks for the listening ports of the few processes that pass its cheaper tests. Those
    // are read in the background and the advisor asked again, until it wants no port it was not given.
    World seen = m_lines.world();
    // Each pass asks the advisor again. known returns ports already read, or records the pid as
    // wanted and answers empty for now. The loop ends on the first pass that wants nothing new.
    Ports ports;
    std::vector<Suggestion> suggestions;
    for (;;) {
        std::vector<std::int32_t> wanted;
        auto known = [&](std::int32_t pid) {
            if (auto found = ports.find(pid); found != ports.end())
                return found->second;
            wanted.push_back(pid);
            return std::vector<int>{};
        };
        suggestions = m_advisor.suggestions(seen, memory, now, known, userLocale(), m_projects.launchdPIDs(),
                                            simulatorName);
        if (wanted.empty())
            break;
        // The lambda copies the processes pointer and the wanted pids, so the background read does
        // not touch the model.
        auto work = inBackground<Ports>([processes = m_services.processes, wanted] {
            Ports read;
            for (auto pid : wanted)
                read[pid] = ProcessReader::listeningPorts(*processes, pid);
            return read;
        });
        auto reading = delivered(std::move(work));
        auto read = co_await std::move(reading);
        if (!self)
            co_return;
        // merge keeps any entry already present for a pid.
        ports.merge(read);
    }
    m_suggestions.setAll(std::move(suggestions));
    noticeSuggestions(now, memory.pressure);

    // Rules run last, after the suggestions are in place, and only while not paused.
    if (!m_settings.rulesPaused())
        m_ruleRunner->run(now);
}

void AppModel::warnAboutSwap(const Snapshot& snapshot) {
    Settings& settings = m_settings;
    // Warns at most once an hour; the last-warning date moves only when a warning is actually
    // produced.
    if (!settings.warnSwapGrowth() || snapshot.date - settings.lastSwapWarning() < swapWarningInterval)
        return;
    auto warning = HistoryMath::swapWarning(m_machine.moments(), snapshot.memory.swapUsed,
                                            snapshot.memory.swapIns, snapshot.date);
    if (!warning)
        return;
    settings.setLastSwapWarning(snapshot.date);

    std::vector<std::string> pieces;
    for (const auto& grower : warning->growers)
        pieces.push_back(grower.holder.title + " (+" + Format::bytes(grower.amount) + ")");
    // Each grower is formatted as "title (+size)", and the pieces are joined by the user's locale.
    std::string growers = LocaleFormat::list(pieces, userLocale());
    std::string amount = Format::bytes(warning->growth);
    // Read-back from swap is reported in place of plain growth.
    if (warning->readBack) {
        std::string body =
            "Linux read " + amount + " back from swap in the last 15 minutes, and apps wait while it does.";
        if (!pieces.empty())
            body += " Read back most: " + growers + ".";
        m_desktop.notify("Apps are waiting on swap", body, AppSection::history);
    } else {
        std::string body = "Up " + amount + " in the last 15 minutes.";
        if (!pieces.empty())
            body += " Growing most: " + growers + ".";
        m_desktop.notify("Swap is growing fast", body, AppSection::history);
    }
}

// m_pressureSince holds the moment pressure left normal and resets when it returns.
void AppModel::noticeSuggestions(Date now, Pressure pressure) {
    if (pressure == Pressure::normal)
        m_pressureSince.reset();
    else if (!m_pressureSince)
        m_pressureSince = now;

    Settings& settings = m_settings;
    auto visible = m_suggestions.visible();
    std::uint64_t memory = 0;
    for (const auto& suggestion : visible)
        memory += suggestion.memory;
    // Example: visible suggestions of 600 MB and 500 MB add up to 1,100,000,000 bytes, which
    // passes the 1,073,741,824 threshold.
    if (!settings.notifyAboutSuggestions() || visible.empty() || memory < noticeMemory)
        return;
    // Also needs pressure lasting at least 300 seconds and a day since the last notice.
    if (!m_pressureSince || now - *m_pressureSince < noticePressure ||
        now - settings.lastSuggestionNotice() < noticeInterval)
        return;
    settings.setLastSuggestionNotice(now);

    std::string count =
        visible.size() == 1 ? "1 suggestion" : std::to_string(visible.size()) + " suggestions";
    m_desktop.notify("Memory is tight",
                     count + " could free " + Format::bytes(memory) + ", starting with " +
                         visible.front().title + ".",
                     AppSection::suggestions);
}

} // namespace pelmora
