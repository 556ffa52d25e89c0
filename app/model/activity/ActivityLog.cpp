#include "app/model/activity/ActivityLog.h"
#include "core/rules/RuleEngine.h"

#include <QMetaObject>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace pelmora {

namespace {

// How many entries the reading of the whole file counts between two forgettings of ended processes.
constexpr std::size_t forgetEvery = 4096;

ActivityTotals totalsOf(const std::vector<ActivityEntry>& newestFirst, Calendar calendar, Date now) {
    ActivityTotals totals(std::move(calendar));
    totals.reach(now);
    for (auto entry = newestFirst.rbegin(); entry != newestFirst.rend(); ++entry)
        totals.add(*entry);
    // Entries without a subject key come only from an earlier version's file.
    totals.forgetUnkeyed();
    return totals;
}

} // namespace

ActivityLog::ActivityLog(Saving& saving, std::shared_ptr<Clock> clock, Reader reader, QObject* parent)
    : QObject(parent), m_saving(saving), m_clock(std::move(clock)), m_reader(std::move(reader)),
      m_totals(Calendar::current()) {
    if (!m_reader)
        m_reader = [](const Store& store, const std::function<void(ActivityEntry &&)>& each,
                      const std::function<bool(Date)>& dated) { store.readActivity(each, dated); };
}

ActivityLog::~ActivityLog() {
    m_mailbox->close();
}

void ActivityLog::load(const Store& store) {
    auto tail = store.loadActivityTail(limit);
    m_entries = std::move(tail.entries);
    m_top = m_entries.size();
    if (tail.whole)
        m_totals = totalsOf(m_entries, m_totals.calendar(), m_clock->now());
    else
        m_counting = Counting::atFirstSample;
}

void ActivityLog::set(std::vector<ActivityEntry> value) {
    if (value == m_entries && countsOnlyTheList())
        return;
    ++m_generation;
    ++m_counts;
    m_counting = Counting::done;
    m_countAsk.reset();
    m_around.reset();
    m_totals = totalsOf(value, m_totals.calendar(), m_clock->now());
    m_top += value.size();
    m_entries = std::move(value);
    emit changed();
}

// In line with the appends still waiting, which go first. A failure is ignored: there is nothing the
// user could do about it.
void ActivityLog::clear() {
    m_saving.inLine([](const Store& store) { store.clearActivity(); });
    set({});
}

bool ActivityLog::countsOnlyTheList() const {
    return m_counting == Counting::done && m_totals.entries() == static_cast<std::int64_t>(m_entries.size());
}

const ActivityTotals* ActivityLog::totals() const {
    return m_counting == Counting::done ? &m_totals : nullptr;
}

void ActivityLog::log(ActivityEntry entry) {
    m_saving.append(Written::activity, [entry](const Store& store) { return store.append(entry); });
    bool held = m_totals.reach(m_clock->now());
    m_totals.add(entry);
    if (m_around && m_around->found && ActivityAround::holds(m_around->at, entry.date))
        m_around->found->addNewest(entry);
    // In place: a copy of the whole list for each entry would scatter its strings over the heap.
    m_entries.insert(m_entries.begin(), std::move(entry));
    if (m_entries.size() > limit)
        m_entries.resize(limit);
    ++m_top;
    // The file is counted at the next sample, which knows the processes that still run.
    if (!held && !countAnew())
        m_counting = Counting::atFirstSample;
    emit changed();
}

bool ActivityLog::countAnew() {
    ++m_counts;
    m_countAsk.reset();
    if (!countsOnlyTheList())
        return false;
    m_totals = totalsOf(m_entries, m_totals.calendar(), m_clock->now());
    return true;
}

// After the clock was set back past entries already counted, the totals are made anew as a start
// makes them: what a restart would show.
void ActivityLog::follow(const std::vector<ProcRow>& rows) {
    auto ahead = m_totals.ahead();
    bool held = m_totals.reach(m_clock->now());
    bool reached = m_totals.ahead() != ahead;
    if (!held) {
        reached = true;
        if (!countAnew())
            m_counting = Counting::atFirstSample;
    }
    if (m_counting == Counting::atFirstSample) {
        countWhole(m_totals.calendar(), rows);
    } else if (m_counting == Counting::done && m_totals.subjects() > 0) {
        // Sorted only once a subject names a process: apps and Claude sessions never end here.
        std::optional<RuleEngine::RunningProcesses> running;
        m_totals.forgetEnded([&](std::string_view key) {
            if (!RuleEngine::RunningProcesses::pidOf(key))
                return false;
            if (!running)
                running.emplace(rows);
            return running->ended(key);
        });
    }
    // Figures the clock made wrong are not shown while they are counted anew.
    if (reached && (m_counting == Counting::done || !held))
        emit changed();
}

void ActivityLog::countIn(const Calendar& calendar, const std::vector<ProcRow>& rows) {
    if (calendar.zone() == m_totals.calendar().zone())
        return;
    if (countsOnlyTheList() || !m_saving.store()) {
        m_totals = totalsOf(m_entries, calendar, m_clock->now());
        return;
    }
    ++m_counts;
    if (m_counting == Counting::atFirstSample)
        m_totals = ActivityTotals(calendar);
    else
        countWhole(calendar, rows);
}

// Those logged while the file is read are counted apart meanwhile and added to what was read.
void ActivityLog::countWhole(const Calendar& calendar, const std::vector<ProcRow>& rows) {
    m_counting = Counting::reading;
    Date now = m_clock->now();
    m_totals = ActivityTotals(calendar);
    m_totals.reach(now);
    m_countAsk = CountAsk{calendar.clone(), rows, now};
    nextRead();
}

void ActivityLog::nextRead() {
    if (m_readQueued)
        return;
    if (m_countAsk)
        readWhole();
    else if (m_aroundAsked)
        readAround();
}

void ActivityLog::readWhole() {
    m_readQueued = true;
    auto read = [this, mailbox = m_mailbox, reader = m_reader, calendar = std::move(m_countAsk->calendar),
                 running = RuleEngine::RunningProcesses(m_countAsk->rows), generation = m_counts,
                 now = m_countAsk->now](const Store& store) {
        // Where the last line of each subject is, by a hash of its key: keys that share a hash share
        // the later line.
        std::hash<std::string_view> hashOf;
        std::unordered_map<std::size_t, std::uint64_t> last;
        std::uint64_t lines = 0;
        reader(store,
               [&](ActivityEntry&& entry) {
                   if (entry.subjectKey)
                       last[hashOf(*entry.subjectKey)] = lines;
                   ++lines;
               },
               {});
        auto counted = std::make_shared<ActivityTotals>(calendar);
        counted->reach(now);
        std::uint64_t read = 0;
        // Processes that ended before the first sample never come back: forgotten as the file is read
        // once their last line is, they do not pile up however long it is, and none counts twice.
        auto ended = [&](std::string_view key) {
            auto found = last.find(hashOf(key));
            return (found == last.end() || found->second < read) && running.ended(key);
        };
        reader(store,
               [&](ActivityEntry&& entry) {
                   counted->add(entry);
                   if (++read % forgetEvery == 0)
                       counted->forgetEnded(ended);
               },
               {});
        counted->forgetEnded(ended);
        counted->forgetUnkeyed();
        mailbox->post([this, counted, generation] {
            m_readQueued = false;
            if (generation == m_counts && m_counting == Counting::reading) {
                counted->append(std::move(m_totals));
                m_totals = std::move(*counted);
                m_counting = Counting::done;
                emit changed();
            }
            nextRead();
        });
    };
    m_countAsk.reset();
    m_saving.inLine(std::move(read));
}

std::optional<ActivityAround> ActivityLog::around(Date at) {
    if (m_around && m_around->at == at && m_around->generation == m_generation)
        return m_around->found;
    m_around = AroundQuery{at, m_generation, std::nullopt};
    // The log is written in the order of its dates, but for a clock set back.
    if (countsOnlyTheList() || !m_saving.store() ||
        (!m_entries.empty() && ActivityAround::precedes(at, m_entries.back().date))) {
        m_around->found = ActivityAround::of(m_entries, at);
        return m_around->found;
    }
    {
        std::lock_guard lock(m_asked->mutex);
        m_asked->at = at;
    }
    // Asks in a row, as arrowing through the history makes them, are read once, for the last of them;
    // those made while a read waits or runs are read after it, the last of them only.
    if (!m_aroundAsked) {
        m_aroundAsked = true;
        QMetaObject::invokeMethod(
            this, [this] { nextRead(); }, Qt::QueuedConnection);
    }
    return std::nullopt;
}

void ActivityLog::readAround() {
    m_aroundAsked = false;
    if (!m_around || m_around->found)
        return;
    m_readQueued = true;
    auto read = [this, mailbox = m_mailbox, asked = m_asked, reader = m_reader, generation = m_generation,
                 top = m_top](const Store& store) {
        Date at;
        {
            std::lock_guard lock(asked->mutex);
            at = asked->at;
        }
        ActivityAround found;
        reader(
            store, [&](ActivityEntry&& entry) { found.addNewest(entry); },
            [at](Date date) { return ActivityAround::holds(at, date); });
        mailbox->post([this, found = std::move(found), at, generation, top]() mutable {
            m_readQueued = false;
            if (m_around && !m_around->found) {
                // Entries logged while the file was read are at the front of the list, unless more were
                // logged than it holds.
                if (generation != m_generation || m_around->at != at || m_top - top > m_entries.size()) {
                    m_aroundAsked = true;
                } else {
                    found.addNewer(loggedSince(top, at));
                    m_around->found = std::move(found);
                    emit aroundChanged();
                }
            }
            nextRead();
        });
    };
    m_saving.inLine(std::move(read));
}

ActivityAround ActivityLog::loggedSince(std::uint64_t top, Date at) const {
    ActivityAround since;
    auto logged = std::min<std::uint64_t>(m_top - top, m_entries.size());
    for (std::size_t i = 0; i < logged; ++i)
        if (ActivityAround::holds(at, m_entries[i].date)) {
            if (since.newest.size() < ActivityAround::rows)
                since.newest.push_back(m_entries[i]);
            ++since.count;
        }
    return since;
}

} // namespace pelmora
