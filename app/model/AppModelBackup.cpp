#include "app/model/AppModel.h"
#include "app/model/RulesFileRead.h"
#include "core/io/Files.h"
#include "core/store/RuleFile.h"

#include <QMetaObject>

#include <system_error>

namespace pelmora {

namespace {

std::optional<std::filesystem::path> backupFile(const Paths& paths) {
    auto folder = paths.syncFolder();
    if (!folder)
        return std::nullopt;
    return *folder / "Pelmora" / ("Rules." + std::string(RuleFile::fileExtension));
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

} // namespace

std::optional<std::filesystem::path> AppModel::iCloudBackupURL() const {
    return backupFile(m_services.paths);
}

bool AppModel::backupHoldsOtherRules() const {
    auto file = iCloudBackupURL();
    std::error_code error;
    if (!file || !std::filesystem::exists(std::filesystem::symlink_status(*file, error)))
        return false;
    auto bytes = readRulesFile(*file, error);
    if (!bytes)
        return true;
    try {
        return RuleFile::decode(*bytes) != m_rules;
    } catch (const json::Error&) {
        return true;
    }
}

// Written by the store's writing thread, where a sync folder that hangs keeps no window waiting and a
// burst of changes writes the file once. Without a sync folder there is nothing to do and nothing to
// report.
void AppModel::backUpRules(bool soon) {
    if (m_demo || !backupToICloud())
        return;
    auto write = [this, paths = m_services.paths, rules = m_rules] {
        auto file = backupFile(paths);
        if (!file)
            return;
        auto error = writeBackup(*file, rules);
        QMetaObject::invokeMethod(
            this, [this, error] { setBackupError(error); }, Qt::QueuedConnection);
    };
    if (soon)
        m_writes.postSoon("backup", std::move(write));
    else
        m_writes.post("backup", std::move(write));
}

} // namespace pelmora
