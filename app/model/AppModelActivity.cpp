#include "app/model/AppModel.h"
#include "core/rules/RuleEngine.h"

#include <memory>

namespace pelmora {

namespace {

// How many entries the reading of the whole file counts between two forgettings of ended processes.
constexpr std::size_t forgetEvery = 4096;

ActivityTotals totalsOf(const std::vector<ActivityEntry>& newestFirst, Calendar calendar) {
    auto totals = ActivityTotals::of(newestFirst, std::move(calendar));
    // Entries without a subject key come only from an earlier version's file.
    totals.forgetUnkeyed();
    return totals;
}

} // namespace

void AppModel::loadActivity() {
    auto tail = m_store->loadActivityTail(activityLimit);
    m_activity = std::move(tail.entries);
    m_activityTop = m_activity.size();
    if (tail.whole)
        m_activityTotals = totalsOf(m_activity, m_activityTotals.calendar());
    else
        m_counting = Counting::atFirstSample;
}

void AppModel::setActivity(std::vector<ActivityEntry> value) {
    if (value == m_activity && countsOnlyTheList())
        return;
    ++m_activityGeneration;
    m_counting = Counting::done;
    m_around.reset();
    m_activityTotals = totalsOf(value, m_activityTotals.calendar());
    m_activityTop += value.size();
    m_activity = std::move(value);
    emit activityChanged();
}

// In line with the appends still waiting, which go first. A failure is ignored: there is nothing the
// user could do about it.
void AppModel::clearActivity() {
    if (m_store)
        m_writes.add("activity", [store = *m_store] {
            store.clearActivity();
            return true;
        });
    setActivity({});
}

bool AppModel::countsOnlyTheList() const {
    return m_counting == Counting::done &&
           m_activityTotals.entries() == static_cast<std::int64_t>(m_activity.size());
}

const ActivityTotals* AppModel::activityTotals() const {
    return m_counting == Counting::done ? &m_activityTotals : nullptr;
}

void AppModel::logActivity(ActivityEntry entry) {
    m_activityTotals.add(entry);
    if (m_around && ActivityAround::holds(m_around->at, entry.date))
        (m_around->found ? *m_around->found : m_around->since).addNewest(entry);
    // In place: a copy of the whole list for each entry would scatter its strings over the heap.
    m_activity.insert(m_activity.begin(), std::move(entry));
    if (m_activity.size() > activityLimit)
        m_activity.resize(activityLimit);
    ++m_activityTop;
    emit activityChanged();
}

void AppModel::followActivityCount(const std::vector<ProcRow>& rows) {
    if (m_counting == Counting::atFirstSample) {
        countWholeActivity(m_activityTotals.calendar(), rows);
    } else if (m_counting == Counting::done && m_activityTotals.subjects() > 0) {
        // Sorted only once a subject names a process: apps and Claude sessions never end here.
        std::optional<RuleEngine::RunningProcesses> running;
        m_activityTotals.forgetEnded([&](std::string_view key) {
            if (!RuleEngine::RunningProcesses::pidOf(key))
                return false;
            if (!running)
                running.emplace(rows);
            return running->ended(key);
        });
    }
}

void AppModel::countActivityIn(const Calendar& calendar) {
    if (calendar.zone() == m_activityTotals.calendar().zone())
        return;
    if (countsOnlyTheList() || !m_store) {
        m_activityTotals = totalsOf(m_activity, calendar);
        return;
    }
    ++m_activityGeneration;
    if (m_counting == Counting::atFirstSample)
        m_activityTotals = ActivityTotals(calendar);
    else
        countWholeActivity(calendar, m_snapshot.rows);
}

// The file is read on the writer, the only thread that touches the store's folder, so that it holds
// exactly the entries logged before the reading was asked for; those logged since are counted apart
// meanwhile and added to what was read.
void AppModel::countWholeActivity(const Calendar& calendar, const std::vector<ProcRow>& rows) {
    m_counting = Counting::reading;
    m_activityTotals = ActivityTotals(calendar);
    auto read = [this, mailbox = m_mailbox, store = *m_store, calendar = calendar.clone(),
                 running = RuleEngine::RunningProcesses(rows), generation = m_activityGeneration] {
        auto counted = std::make_shared<ActivityTotals>(calendar);
        std::size_t read = 0;
        auto ended = [&](std::string_view key) { return running.ended(key); };
        store.readActivity([&](ActivityEntry&& entry) {
            counted->add(entry);
            // Processes that ended before the first sample never come back: forgotten as the file is
            // read, they do not pile up however long it is.
            if (++read % forgetEvery == 0)
                counted->forgetEnded(ended);
        });
        counted->forgetEnded(ended);
        counted->forgetUnkeyed();
        mailbox->post([this, counted, generation] {
            if (generation != m_activityGeneration || m_counting != Counting::reading)
                return;
            counted->append(std::move(m_activityTotals));
            m_activityTotals = std::move(*counted);
            m_counting = Counting::done;
            emit activityChanged();
        });
        return true;
    };
    m_writes.add(std::string(readingActivity), std::move(read), WriteBehind::Due::soon);
}

std::optional<ActivityAround> AppModel::activityAround(Date at) {
    if (m_around && m_around->at == at && m_around->generation == m_activityGeneration)
        return m_around->found;
    m_around = AroundQuery{at, m_activityGeneration, std::nullopt, {}};
    // The log is written in the order of its dates, but for a clock set back.
    if (countsOnlyTheList() || !m_store ||
        (!m_activity.empty() && ActivityAround::precedes(at, m_activity.back().date))) {
        m_around->found = ActivityAround::of(m_activity, at);
        return m_around->found;
    }
    auto read = [this, mailbox = m_mailbox, store = *m_store, at, generation = m_activityGeneration] {
        ActivityAround found;
        store.readActivity([&](ActivityEntry&& entry) { found.addNewest(entry); },
                           [at](Date date) { return ActivityAround::holds(at, date); });
        mailbox->post([this, found = std::move(found), at, generation]() mutable {
            if (!m_around || m_around->at != at || m_around->generation != generation ||
                generation != m_activityGeneration)
                return;
            found.addNewer(m_around->since);
            m_around->found = std::move(found);
            m_around->since = {};
            emit activityAroundChanged();
        });
        return true;
    };
    m_writes.add(std::string(readingActivity), std::move(read), WriteBehind::Due::soon);
    return std::nullopt;
}

} // namespace pelmora
