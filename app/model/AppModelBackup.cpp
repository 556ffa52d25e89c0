#include "app/model/AppModel.h"
#include "app/model/RulesFileRead.h"
#include "core/io/Files.h"
#include "core/store/RuleFile.h"

#include <system_error>

namespace pelmora {

std::optional<std::filesystem::path> AppModel::iCloudBackupURL() const {
    auto folder = m_services.paths.syncFolder();
    if (!folder)
        return std::nullopt;
    return *folder / "Pelmora" / ("Rules." + std::string(RuleFile::fileExtension));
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

// Without a sync folder there is nothing to do and nothing to report.
void AppModel::backUpRules() {
    if (m_demo || !backupToICloud())
        return;
    auto file = iCloudBackupURL();
    if (!file)
        return;
    std::error_code error;
    std::filesystem::create_directories(file->parent_path(), error);
    if (error) {
        setBackupError(error.message());
        return;
    }
    std::string bytes;
    try {
        bytes = RuleFile::encode(m_rules);
    } catch (const json::Error& e) {
        setBackupError(e.localizedDescription());
        return;
    }
    if (auto failed = io::writeFileAtomically(file->native(), bytes)) {
        setBackupError(failed.message());
        return;
    }
    setBackupError(std::nullopt);
}

} // namespace pelmora
