#pragma once

#include "app/model/jobs/Kind.h"
#include "app/model/platform/Clock.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/settings/Settings.h"
#include "app/model/storage/Paths.h"
#include "app/model/storage/Saving.h"
#include "core/rules/Rule.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// The backup of the rules in the user's sync folder, as Settings shows it: every assignment of the rules
// is backed up while the backup is on, and switching it on backs up at once. A sync folder may hang: what
// lies there is looked at off the main thread, and given up after a while. In demo mode nothing is
// written.
class RulesBackup : public QObject {
    Q_OBJECT

public:
    RulesBackup(Paths paths, std::shared_ptr<Clock> clock, Saving& saving, Settings& settings,
                RuleBook& ruleBook, bool demo, QObject* parent = nullptr);

    const std::optional<std::string>& backupError() const { return m_backupError; }
    bool backupToICloud() const { return m_settings.backupToICloud(); }
    // Backs the rules up without waiting out the save delay, also when the value is unchanged.
    void setBackupToICloud(bool on);

    // Replaces the rules with the backup's; a failure lands in backupError, a sync folder that did not
    // answer in time too. Without a sync folder it does nothing.
    QCoro::Task<> restoreFromICloud();
    // The backup file in the user's sync folder; none while there is no sync folder or it did not answer
    // in time. Creates nothing.
    QCoro::Task<std::optional<std::filesystem::path>> iCloudBackupURL() const;
    // Where the backup goes, as Settings tells it: the file in the user's sync folder; none without a
    // sync folder; or the sync folder that did not answer in time, which is said to hang rather than
    // to be missing.
    struct BackupPlace {
        std::optional<std::filesystem::path> file;
        std::optional<std::filesystem::path> hung;
    };
    QCoro::Task<BackupPlace> backupPlace() const;
    // Something other than a backup of exactly the current rules is where the backup goes, so that
    // switching the backup on would write over it. None when the sync folder did not answer in time,
    // which backupError then says.
    QCoro::Task<std::optional<bool>> backupHoldsOtherRules();

signals:
    void backupErrorChanged();
    void backupToICloudChanged();

private:
    void setBackupError(std::optional<std::string> error);
    // Backs up the rules as they are now, within the save delay or, when `soon`, without waiting it out.
    void backUpRules(bool soon = false);
    // The backup, read off the main thread: none when the sync folder did not answer in time, which
    // backupError then says.
    struct BackupRead {
        // None without a sync folder.
        std::optional<std::filesystem::path> file;
        bool missing = false;
        // The rules, or why they could not be read.
        std::optional<std::vector<Rule>> rules;
        std::string error;
    };
    QCoro::Task<std::optional<BackupRead>> readBackup();

    Paths m_paths;
    std::shared_ptr<Clock> m_clock;
    Saving& m_saving;
    Settings& m_settings;
    RuleBook& m_ruleBook;
    bool m_demo;
    std::optional<std::string> m_backupError;
    // Looks into the sync folder, apart from the shared pool since it may hang: one look at a time.
    mutable jobs::Kind m_syncFolders;
    // What a look into the sync folders hands over as it goes: each folder as it looks into it, and last
    // its answer, the backup file in the first that is a sync folder or none.
    struct SyncStep {
        std::filesystem::path looking;
        std::optional<std::filesystem::path> backup;
    };
    // The look under way or done last.
    mutable std::optional<QFuture<SyncStep>> m_syncLook;
};

} // namespace pelmora
