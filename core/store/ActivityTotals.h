#pragma once

#include "core/store/ActivityEntry.h"
#include "core/store/ActivityStats.h"
#include "core/store/Calendar.h"
#include "core/store/Date.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmora {

// The activity statistics of a whole log, counted entry by entry as the log is written, so that they
// hold for a log of any length while taking memory for its rules and calendar days, not its entries.
// Each answer equals what ActivityStats gives over every entry counted, newest first (the order of the
// model's list), for a `since` at the start of a day of the calendar it was made with.
//
// Log Only entries count each rule and subject once, at its largest memory within the period. For that
// it keeps, of each subject that can be logged again, the entries that are its largest from their day
// on. A subject that cannot come again (a process that has ended) is forgotten, what it counted staying
// in the totals of its days.
//
// Once told what now is (reach()), an entry dated after it belongs to no period, all time included:
// it is held apart, counted among the entries only, until its date is reached. An entry counted already
// cannot be held apart again: after the clock is set back past one, the totals are to be made anew.
class ActivityTotals {
public:
    explicit ActivityTotals(Calendar calendar);
    // The totals of those entries, given newest first.
    static ActivityTotals of(const std::vector<ActivityEntry>& newestFirst, Calendar calendar);

    const Calendar& calendar() const { return m_calendar; }

    // Counts an entry written after every one counted so far.
    void add(const ActivityEntry& entry);
    // From now on entries dated after `now` count in no period; those held so far whose date it
    // reached count from here on. False when entries counted already are dated after `now` (the clock
    // was set back): they still count, and only totals made anew hold them apart.
    bool reach(Date now);
    // Counts the entries counted by `later`, all written after those counted here, in the same calendar.
    void append(ActivityTotals later);
    // Forgets the subjects whose key `ended` names: none of their entries can come again.
    void forgetEnded(const std::function<bool(std::string_view subjectKey)>& ended);
    // Forgets the subjects of entries without a subject key, which the log no longer gets.
    void forgetUnkeyed();

    // Every entry counted, and those of rules in Log Only among them.
    std::int64_t entries() const { return m_entries; }
    std::int64_t logOnly() const { return m_logOnly; }
    // The earliest date of an entry; none without entries.
    std::optional<Date> earliest() const { return m_earliest; }
    // The subjects kept to count Log Only entries to come.
    std::size_t subjects() const { return m_subjects.size(); }
    // The entries dated after the latest reach(), which count in no period yet.
    std::size_t ahead() const { return m_ahead.size(); }

    FreedTotals freed(Date since) const;
    FreedTotals wouldFree(Date since) const;
    std::vector<ActivityStats::Day> daily(int days, Date endingOn) const;
    std::vector<ActivityStats::RuleTotals> byRule(Date since) const;

private:
    // Sums of differences, which may be negative and exceed 64 bits before they are added up.
    __extension__ typedef __int128 Wide;
    struct Would {
        Wide memory = 0;
        Wide compressed = 0;
        std::int64_t actions = 0;

        Would& operator+=(const Would& more) {
            memory += more.memory;
            compressed += more.compressed;
            actions += more.actions;
            return *this;
        }
    };
    struct Totals {
        FreedTotals freed;
        Would would;
    };
    // A rule's totals by the start of their calendar day (the date itself where the calendar has no day).
    using Days = std::map<Date, Totals>;
    using Rules = std::map<std::string, Days>;

    // One Log Only entry of a subject: its day, memory and place in the log.
    struct Record {
        Date day;
        std::uint64_t memory = 0;
        std::uint64_t compressed = 0;
        std::uint64_t order = 0;
    };
    // A subject's records, latest day first, each larger than every one after it: the entry a period
    // counts is the last record on or after its first day. Each record adds to its day what it adds to
    // the one after it, and the first counts the action.
    struct Subject {
        Rules::iterator rule;
        // Where the subject key starts in the subject's key; 0 without one.
        std::size_t keyAt = 0;
        std::vector<Record> records;
    };

    Date dayOf(Date date);
    // Counts the entry in its period, as the `order`th of the log.
    void count(const ActivityEntry& entry, Rules::iterator rule, std::uint64_t order);
    // Adds what the subject's records count to the days, or takes it away.
    void contribute(const Subject& subject, int sign);
    // Takes the records in with those the subject has and keeps the ones that count.
    static void settle(Subject& subject, std::vector<Record> more);
    static FreedTotals would(const Would& sums);
    // The subjects of the entries held ahead.
    std::set<std::string, std::less<>> aheadKeys() const;

    Calendar m_calendar;
    Rules m_rules;
    std::unordered_map<std::string, Subject> m_subjects;
    std::int64_t m_entries = 0;
    std::int64_t m_logOnly = 0;
    std::optional<Date> m_earliest;
    // The latest date of an entry that counts in its period.
    std::optional<Date> m_latest;
    // Entries counted, for the place of the next in the log.
    std::uint64_t m_order = 0;
    // Entries dated after m_now, with their places in the log. Bound: the entries of the log dated after
    // now, a clock that was wrong when they were written.
    struct Ahead {
        ActivityEntry entry;
        std::uint64_t order = 0;
    };
    std::vector<Ahead> m_ahead;
    // None until reach(): every entry counts.
    std::optional<Date> m_now;
    // The calendar day dayOf() found last, and the start of the next.
    std::optional<std::pair<Date, Date>> m_lastDay;
};

} // namespace pelmora
