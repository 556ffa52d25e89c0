/*
 * Finds, reads and writes the rules backup in a sync folder. Each of these runs on m_syncFolders
 * and is waited on for at most syncFolderPatience seconds, so a hanging folder cannot hold up the
 * main thread. backupPlace lets callers share one unfinished look, while readBackup and
 * backUpRules work out the backup path on the worker from Paths. Failures reach setBackupError as
 * messages: either a timeout that names the folder, or the writer's own result.
 */
#include "app/model/AppModel.h"
#include "app/model/Background.h"
#include "app/model/RulesFileRead.h"
#include "core/io/Files.h"
#include "core/store/RuleFile.h"

#include <cctype>
#include <mutex>
#include <system_error>

namespace pelmora {

namespace {

std::filesystem::path backupFileIn(const std::filesystem::path& folder) {
    // For example, a folder /home/u/Nextcloud gives /home/u/Nextcloud/Pelmora/Rules. followed by
    // the rule file extension.
    return folder / "Pelmora" / ("Rules." + std::string(RuleFile::fileExtension));
}

std::optional<std::filesystem::path> backupFile(const Paths& paths) {
    auto folder = paths.syncFolder();
    // Without a sync folder there is no backup path.
    if (!folder)
        return std::nullopt;
    return backupFileIn(*folder);
}

// Why the backup could not be written; none once it was.
std::optional<std::string> writeBackup(const std::filesystem::path& file, const std::vector<Rule>& rules) {
    std::error_code error;
    // Parent folders are created first; a failure there is returned as its message, and nothing is
    // written.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return error.message();
    std::string bytes;
    try {
        // An encoding error becomes the returned message instead of propagating.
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
    // Two levels up from the file: /home/u/Nextcloud/Pelmora/Rules.x gives Nextcloud.
    return backup.parent_path().parent_path().filename().string();
}

// A sync folder that has not answered by then is taken to hang.
constexpr double syncFolderPatience = 10;

} // namespace

QCoro::Task<std::optional<std::filesystem::path>> AppModel::iCloudBackupURL() const {
    auto looking = backupPlace();
    auto place = co_await std::move(looking);
    co_return place.file;
}

// Asked each time Settings comes to the front: while a look is under way, in a folder that hangs for
// instance, the next ones wait for its answer rather than each leave a thread behind.
QCoro::Task<AppModel::BackupPlace> AppModel::backupPlace() const {
    // A new look starts only when there is none yet or the previous one has finished.
    if (!m_syncLook || m_syncLook->found.isFinished()) {
        auto looking = std::make_shared<SyncLook::Looking>();
        auto found = m_syncFolders.run<std::optional<std::filesystem::path>>(
            [looking,
             candidates = m_services.paths.syncFolderCandidates()]() -> std::optional<std::filesystem::path> {
                for (const auto& folder : candidates) {
                    {
                        // The folder is recorded before it is checked, so a waiter that gives up
                        // can name the one that hung.
                        std::lock_guard lock(looking->mutex);
                        looking->folder = folder;
                    }
                    if (Paths::isSyncFolder(folder))
                        return backupFileIn(folder);
                }
                return std::nullopt;
            });
        m_syncLook = SyncLook{found, looking};
    }
    SyncLook look = *m_syncLook;
    // This comes back empty when the look has not answered within syncFolderPatience seconds.
    auto waiting = within(look.found, m_services.clock, syncFolderPatience);
    auto found = co_await std::move(waiting);
    BackupPlace place;
    if (found) {
        place.file = *found;
    } else {
        // On a timeout, the last folder the look recorded is reported as hung.
        std::lock_guard lock(look.looking->mutex);
        place.hung = look.looking->folder;
    }
    co_return place;
}

QCoro::Task<std::optional<AppModel::BackupRead>> AppModel::readBackup() {
    // The model may be gone by the time the read ends; self tells whether it is.
    QPointer<AppModel> self(this);
    // The sync folder found before a read that hangs, to name it.
    struct Found {
        std::mutex mutex;
        std::optional<std::filesystem::path> file;
    };
    auto found = std::make_shared<Found>();
    auto reading = m_syncFolders.run<BackupRead>([found, paths = m_services.paths] {
        BackupRead read;
        read.file = backupFile(paths);
        if (!read.file)
            return read;
        {
            std::lock_guard lock(found->mutex);
            // Recorded before reading, so a timeout message can name this folder.
            found->file = read.file;
        }
        std::error_code error;
        // symlink_status counts a dangling link as present rather than missing.
        read.missing = !std::filesystem::exists(std::filesystem::symlink_status(*read.file, error));
        auto bytes = readRulesFile(*read.file, error);
        if (!bytes) {
            read.error = error.message();
            return read;
        }
        try {
            read.rules = RuleFile::decode(*bytes);
        } catch (const json::Error& e) {
            read.error = e.localizedDescription();
        } catch (const RuleFile::Refused& refused) {
            std::string reason = refused.why == RuleFile::Refused::Why::newerVersion
                                     ? "the backup was written by a newer Pelmora"
                                     : refusalReason(refused);
            // The reason's first letter is capitalised, e.g. "the backup was written by a newer
            // Pelmora" becomes "The backup was written by a newer Pelmora.".
            reason.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(reason.front())));
            read.error = reason + ".";
        }
        return read;
    });
    auto waiting = within(std::move(reading), m_services.clock, syncFolderPatience);
    auto read = co_await std::move(waiting);
    // The timeout is reported only if the model still exists and the read did not answer.
    if (self && !read) {
        std::lock_guard lock(found->mutex);
        setBackupError((found->file ? syncFolderOf(*found->file) : std::string("The sync folder")) +
                       " did not answer, so the backup could not be read.");
    }
    co_return read;
}

QCoro::Task<std::optional<bool>> AppModel::backupHoldsOtherRules() {
    QPointer<AppModel> self(this);
    auto reading = readBackup();
    auto read = co_await std::move(reading);
    if (!self || !read)
        co_return std::nullopt;
    // Gives true only when a backup file exists and its rules differ from the current ones; gives
    // nullopt when the model is gone or the read timed out.
    co_return read->file && !read->missing && read->rules != m_ruleBook.rules();
}

// Without a sync folder there is nothing to do and nothing to report.
void AppModel::backUpRules(bool soon) {
    // Nothing is written in demo mode or while the backup setting is off.
    if (m_demo || !backupToICloud())
        return;
    m_saving.backUp(
        [paths = m_services.paths,
         rules = m_ruleBook.rules()]() -> std::optional<std::optional<std::string>> {
            auto file = backupFile(paths);
            // An outer nullopt means there was nothing to report; an inner nullopt from
            // writeBackup means the backup was written.
            if (!file)
                return std::nullopt;
            return writeBackup(*file, rules);
        },
        [this](std::optional<std::string> error) { setBackupError(std::move(error)); }, soon);
}

} // namespace pelmora
