#pragma once

#include "app/model/activity/ActivityAround.h"
#include "app/model/jobs/Mailbox.h"
#include "app/model/platform/Clock.h"
#include "app/model/storage/Saving.h"
#include "core/model/ProcRow.h"
#include "core/store/ActivityEntry.h"
#include "core/store/ActivityTotals.h"
#include "core/store/Calendar.h"
#include "core/store/Date.h"
#include "core/store/Store.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pelmora {

// The activity log as the model knows it: its newest entries as a list, what the statistics count over
// the whole file, and the rule actions around a moment of the history.
//
// Threads: lives on the main thread, where its list, totals and signals are. What it needs of the file
// beyond the list (the whole log counted, the actions around an old moment) it reads on the store's
// writer (Saving::inLine), in line with the appends, so that the file holds exactly the entries logged
// before the read was asked for; the answer comes back on the main thread. At most one read waits or runs
// at a time, so that a save waits behind one read at most.
class ActivityLog : public QObject {
    Q_OBJECT

public:
    // A rule in Log Only on processes that come and go logs each of them: months of a user's rules, and
    // about 1.5 MB.
    static constexpr std::size_t limit = 5000;
    // How the file is read: Store::readActivity, unless a test watches the reads.
    using Reader = std::function<void(const Store& store, const std::function<void(ActivityEntry&&)>& each,
                                      const std::function<bool(Date)>& dated)>;

    ActivityLog(Saving& saving, std::shared_ptr<Clock> clock, Reader reader = {}, QObject* parent = nullptr);
    ~ActivityLog() override;

    // At start, from the store: the newest entries, and what the statistics count of them when they are
    // the whole log; otherwise the file is counted at the first sample (follow()).
    void load(const Store& store);

    // Newest first, at most `limit`.
    const std::vector<ActivityEntry>& entries() const { return m_entries; }
    // Rises by one with each entry put at the front, and by the new list's length when the list is set
    // as a whole: the entry at index i is the run's number top() - 1 - i.
    std::uint64_t top() const { return m_top; }
    // Sets the whole log, as far as the model knows it: the list and what its statistics count.
    void set(std::vector<ActivityEntry> entries);
    // Empties the list and, in line with the appends still waiting, the file.
    void clear();
    // Puts an entry carried out now at the front, and has the file add it.
    void log(ActivityEntry entry);

    // What the statistics count over the whole log; none while the file is still being counted.
    const ActivityTotals* totals() const;
    // At each sample: at the first, has the file counted when the list does not hold all of it; from
    // then on forgets the subjects whose processes have ended, and counts the entries whose date now
    // reached, or counts the whole log anew when the clock was set back past entries counted. `rows` are
    // the sample's.
    void follow(const std::vector<ProcRow>& rows);
    // Has the whole log counted again by the days of that calendar, unless it is counted in its zone.
    void countIn(const Calendar& calendar, const std::vector<ProcRow>& rows);

    // The rule actions around a moment of the history, from the whole log; none while they are read
    // from the file, and aroundChanged() tells when they have been. Asks overtaken by a newer one
    // before their read began are never read.
    std::optional<ActivityAround> around(Date at);

signals:
    void changed();
    void aroundChanged();

private:
    // Whether the list is the whole log and the statistics count it alone.
    bool countsOnlyTheList() const;
    // Drops the counts under way or asked for; makes the totals anew from the list when it is the whole
    // log, else false: the file is to be counted.
    bool countAnew();
    // Has the whole file read on the writer and counted by the calendar's days.
    void countWhole(const Calendar& calendar, const std::vector<ProcRow>& rows);
    // Starts the read asked for, unless one waits or runs: the count first, then the moment asked last.
    void nextRead();
    void readWhole();
    void readAround();
    // The entries logged since the list's top was `top` that are around the moment `at`.
    ActivityAround loggedSince(std::uint64_t top, Date at) const;

    Saving& m_saving;
    std::shared_ptr<Clock> m_clock;
    Reader m_reader;
    // Bound: `limit` entries.
    std::vector<ActivityEntry> m_entries;
    std::uint64_t m_top = 0;
    // Bound: see ActivityTotals (the rules by the calendar days of the log, and the subjects that may be
    // logged again: apps, agent sessions, and processes only while they run).
    ActivityTotals m_totals;
    // Whether m_totals counts the whole log, or the file is to be read or being read: meanwhile it
    // counts the entries added since the reading was asked for, and those of the file are added to it.
    enum class Counting { done, atFirstSample, reading };
    Counting m_counting = Counting::done;
    // Set anew with the whole log, so that what was read of the file before is dropped.
    std::uint64_t m_generation = 0;
    // Set anew with each count asked for, so that only the last one asked is kept.
    std::uint64_t m_counts = 0;
    struct AroundQuery {
        Date at;
        std::uint64_t generation = 0;
        // None until found.
        std::optional<ActivityAround> found;
    };
    std::optional<AroundQuery> m_around;
    // The moment the read about to run is for: the newest asked when it begins.
    struct Asked {
        std::mutex mutex;
        Date at;
    };
    std::shared_ptr<Asked> m_asked = std::make_shared<Asked>();
    // What is asked of the file and not yet under way.
    struct CountAsk {
        Calendar calendar;
        std::vector<ProcRow> rows;
        Date now;
    };
    std::optional<CountAsk> m_countAsk;
    bool m_aroundAsked = false;
    // A read of the file waits on the writer or runs there.
    bool m_readQueued = false;
    std::shared_ptr<Mailbox> m_mailbox = Mailbox::to(this);
};

} // namespace pelmora
