#include "app/model/backup/RulesBackup.h"
#include "app/model/Changed.h"
#include "app/model/jobs/Outcome.h"
#include "app/model/storage/RulesFileRead.h"
#include "core/io/Files.h"
#include "core/store/RuleFile.h"

#include <QPointer>

#include <cctype>
#include <system_error>
#include <utility>

namespace pelmora {

namespace {

std::filesystem::path backupFileIn(const std::filesystem::path& folder) {
    return folder / "Pelmora" / ("Rules." + std::string(RuleFile::fileExtension));
}

std::optional<std::filesystem::path> backupFile(const Paths& paths) {
    auto folder = paths.syncFolder();
    if (!folder)
        return std::nullopt;
    return backupFileIn(*folder);
}

// Why the backup could not be written; none once it was.
std::optional<std::string> writeBackup(const std::filesystem::path& file, const std::vector<Rule>& rules) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return error.message();
    std::string bytes;
    try {
        bytes = RuleFile::encode(rules);
    } catch (const json::Error& e) {
        return e.localizedDescription();
    }
    if (auto failed = io::writeFileAtomically(file.native(), bytes))
        return failed.message();
    return std::nullopt;
}

// The sync folder's own name ("Nextcloud"), as the texts of the backup call it.
std::string syncFolderOf(const std::filesystem::path& backup) {
    return backup.parent_path().parent_path().filename().string();
}

// A sync folder that has not answered by then is taken to hang.
constexpr double syncFolderPatience = 10;

// The last thing a job handed over by now: its result once it ended in time, else how far it got. None
// before it handed anything over, or when it threw.
template <class T>
std::optional<T> latest(const QFuture<T>& future) {
    auto handed = jobs::handedOver(future);
    if (handed.empty())
        return std::nullopt;
    return std::move(handed.back());
}

} // namespace

RulesBackup::RulesBackup(Paths paths, std::shared_ptr<Clock> clock, Saving& saving, Settings& settings,
                         RuleBook& ruleBook, bool demo, QObject* parent)
    : QObject(parent), m_paths(std::move(paths)), m_clock(std::move(clock)), m_saving(saving),
      m_settings(settings), m_ruleBook(ruleBook), m_demo(demo),
      m_syncFolders("the sync folder", jobs::Threads::apart, {.atOnce = 1, .waiting = 16}) {
    // Every assignment of the rules backs them up, and so does switching the backup on.
    connect(&m_ruleBook, &RuleBook::assigned, this, [this] { backUpRules(); });
    connect(&m_settings, &Settings::backupToICloudChanged, this, [this] {
        backUpRules(true);
        emit backupToICloudChanged();
    });
}

// A change backs up through the settings' signal; an unchanged value backs up here.
void RulesBackup::setBackupToICloud(bool on) {
    bool before = m_settings.backupToICloud();
    m_settings.setBackupToICloud(on);
    if (m_settings.backupToICloud() == before)
        backUpRules(true);
}

void RulesBackup::setBackupError(std::optional<std::string> value) {
    if (replace(m_backupError, std::move(value)))
        emit backupErrorChanged();
}

QCoro::Task<std::optional<std::filesystem::path>> RulesBackup::iCloudBackupURL() const {
    auto looking = backupPlace();
    auto place = co_await std::move(looking);
    co_return place.file;
}

// Asked each time Settings comes to the front: while a look is under way, in a folder that hangs for
// instance, the next ones wait for its answer rather than each leave a thread behind.
QCoro::Task<RulesBackup::BackupPlace> RulesBackup::backupPlace() const {
    if (!m_syncLook || m_syncLook->isFinished())
        m_syncLook = m_syncFolders.run<SyncStep>(
            [candidates = m_paths.syncFolderCandidates()](QPromise<SyncStep>& promise) {
                for (const auto& folder : candidates) {
                    promise.addResult(SyncStep{folder, std::nullopt});
                    if (Paths::isSyncFolder(folder)) {
                        promise.addResult(SyncStep{{}, backupFileIn(folder)});
                        return;
                    }
                }
                promise.addResult(SyncStep{});
            });
    QFuture<SyncStep> look = *m_syncLook;
    auto waiting = jobs::outcome(look, {.clock = m_clock, .seconds = syncFolderPatience, .shared = true});
    auto outcome = co_await std::move(waiting);
    auto step = latest(look);
    BackupPlace place;
    if (outcome.ending == jobs::Ending::done)
        place.file = step ? step->backup : std::nullopt;
    else
        place.hung = step ? step->looking : std::filesystem::path();
    co_return place;
}

QCoro::Task<std::optional<RulesBackup::BackupRead>> RulesBackup::readBackup() {
    QPointer<RulesBackup> self(this);
    // The file is handed over first, to name the sync folder should the read hang.
    auto reading = m_syncFolders.run<BackupRead>([paths = m_paths](QPromise<BackupRead>& promise) {
        BackupRead read;
        read.file = backupFile(paths);
        promise.addResult(read);
        if (!read.file)
            return;
        std::error_code error;
        read.missing = !std::filesystem::exists(std::filesystem::symlink_status(*read.file, error));
        auto bytes = readRulesFile(*read.file, error);
        if (!bytes) {
            read.error = error.message();
            promise.addResult(read);
            return;
        }
        try {
            read.rules = RuleFile::decode(*bytes);
        } catch (const json::Error& e) {
            read.error = e.localizedDescription();
        } catch (const RuleFile::Refused& refused) {
            std::string reason = refused.why == RuleFile::Refused::Why::newerVersion
                                     ? "the backup was written by a newer Pelmora"
                                     : refusalReason(refused);
            reason.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(reason.front())));
            read.error = reason + ".";
        }
        promise.addResult(read);
    });
    auto waiting = jobs::outcome(reading, {.clock = m_clock, .seconds = syncFolderPatience, .shared = true});
    auto outcome = co_await std::move(waiting);
    auto read = latest(reading);
    if (outcome.ending == jobs::Ending::done)
        co_return read;
    if (self) {
        auto file = read ? read->file : std::nullopt;
        setBackupError((file ? syncFolderOf(*file) : std::string("The sync folder")) +
                       " did not answer, so the backup could not be read.");
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> RulesBackup::backupHoldsOtherRules() {
    QPointer<RulesBackup> self(this);
    auto reading = readBackup();
    auto read = co_await std::move(reading);
    if (!self || !read)
        co_return std::nullopt;
    co_return read->file && !read->missing && read->rules != m_ruleBook.rules();
}

QCoro::Task<> RulesBackup::restoreFromICloud() {
    QPointer<RulesBackup> self(this);
    auto reading = readBackup();
    auto read = co_await std::move(reading);
    if (!self || !read || !read->file)
        co_return;
    if (!read->rules) {
        setBackupError("Could not restore: " + read->error);
        co_return;
    }
    m_ruleBook.setSelectedRule(std::nullopt);
    m_ruleBook.setRules(std::move(*read->rules));
    setBackupError(std::nullopt);
}

// Without a sync folder there is nothing to do and nothing to report.
void RulesBackup::backUpRules(bool soon) {
    if (m_demo || !backupToICloud())
        return;
    m_saving.backUp(
        [paths = m_paths, rules = m_ruleBook.rules()]() -> std::optional<std::optional<std::string>> {
            auto file = backupFile(paths);
            if (!file)
                return std::nullopt;
            return writeBackup(*file, rules);
        },
        [this](std::optional<std::string> error) { setBackupError(std::move(error)); }, soon);
}

} // namespace pelmora
