#pragma once

#include "app/model/jobs/Mailbox.h"
#include "app/model/settings/Defaults.h"
#include "app/model/storage/WriteBehind.h"
#include "core/store/Store.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pelmora {

// The kinds of write that can be left undone, each told and tried again as itself.
enum class Written {
    rules,
    parked,
    lowered,
    activity,
    history,
    // Dropping from history.jsonl the minutes older than a day.
    historyPrune,
    rulesBackup,
    settings,
};

// Threads: lives on the main thread, and so does everything it tells (the notices, saveError, what a
// backup or a wait came to). Its two writers run on threads of their own: the store's, after start the
// only thread to touch the store's folder, and apart from it the rules backup's, so that a sync folder
// that hangs holds up no file of the store. Each writes in the order asked, from a copy of what to
// write, and a write that hangs is left behind when the saving goes.
//
// What could not be written is told once for each kind until one of its writes succeeds. A whole file
// that failed is written again with the next write and at the flush; a line that could not be added to a
// log is lost, and quitting names its log among what it left unwritten.
class Saving : public QObject {
    Q_OBJECT

public:
    // Tells the user something at once.
    using Notify = std::function<void(const std::string& title, const std::string& body)>;

    // Without a store (demo mode) nothing is written to the store's folder, and the backup neither.
    Saving(std::optional<Store> store, std::shared_ptr<Defaults> defaults, std::chrono::milliseconds delay,
           std::chrono::milliseconds limit, Notify notify, QObject* parent = nullptr);
    // See stop().
    ~Saving() override;

    // How the kinds are named to the user and the tests: "rules", "rules backup", "settings", ...
    static std::string_view nameOf(Written kind);
    static std::vector<std::string> names(const std::vector<Written>& kinds);

    const std::optional<Store>& store() const { return m_store; }
    // Why the rules or the parked projects could not be saved the last time; none once a save succeeded.
    const std::optional<std::string>& saveError() const { return m_saveError; }

    // Replaces a file, or prunes one, in the background: a write of that kind still waiting is replaced,
    // and one that fails is tried again.
    void save(Written kind, std::function<Store::Saved(const Store&)> write,
              WriteBehind::Due due = WriteBehind::Due::later);
    // Adds a line to a log in the background, once.
    void append(Written kind, std::function<std::error_code(const Store&)> write);
    // Replaces a file after the writes still waiting and waits for it, the write limit at most: what
    // came of it, none when the folder did not answer in time (the write is then still to come). A
    // success clears what was told of that kind; a failure is the caller's to tell.
    std::optional<Store::Saved> saveNow(Written kind, std::function<Store::Saved(const Store&)> write);
    // Runs a job on the store's writer, in line with the writes: a read of a file that must hold exactly
    // what was asked to be written before it. It writes nothing, so it is never among what is unwritten.
    void inLine(std::function<void(const Store&)> job);
    // Keeps the store's documents that do not decode aside, and tells the user of each.
    void keepDamagedAside();
    // Writes the rules backup on its own writer: `write` says why it failed, none once written, and
    // nothing at all when there was nothing to write; `done` is then called here with what it said.
    using Backup = std::function<std::optional<std::optional<std::string>>()>;
    void backUp(Backup write, std::function<void(std::optional<std::string>)> done, bool soon);

    // Writes everything still waiting, the settings too, and tries the failed saves once more; returns
    // once they are written or the write limit has passed, or the deadline when one is given: what has
    // not been written then (under way, waiting, failed, or a line lost).
    std::vector<Written> flush();
    std::vector<Written> flush(WriteBehind::Clock::time_point deadline);
    // Says what quitting leaves unwritten.
    void tellUnwritten(const std::vector<Written>& kinds);
    // Tells the user once that the document of that kind did not decode and where it was kept, or that it
    // could not be read (`unreadable`) and where it is.
    void keptAside(Written kind, const std::optional<std::filesystem::path>& keptAs,
                   std::error_code unreadable = {});
    // Waits for the writers, the write limit at most, then leaves them to end by themselves. Nothing is
    // told from then on.
    void stop();

signals:
    void saveErrorChanged();

private:
    // On the main thread, once a write of that kind ended.
    void written(Written kind, const Store::Saved& result);
    void setSaveError(std::optional<std::string> error);

    std::optional<Store> m_store;
    std::shared_ptr<Defaults> m_defaults;
    std::chrono::milliseconds m_limit;
    Notify m_notify;
    std::optional<std::string> m_saveError;
    // The kinds whose last write failed; each was told once.
    std::set<Written> m_failing;
    // The logs that lost a line this run, noted by the writer as it happens.
    struct Lost {
        std::mutex mutex;
        std::set<Written> kinds;
    };
    std::shared_ptr<Lost> m_lost = std::make_shared<Lost>();
    std::shared_ptr<Mailbox> m_mailbox = Mailbox::to(this);
    WriteBehind m_backupWrites;
    WriteBehind m_writes;
};

} // namespace pelmora
