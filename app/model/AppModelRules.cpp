#include "app/model/AppModel.h"

namespace pelmora {

QCoro::Task<> AppModel::restoreFromICloud() {
    QPointer<AppModel> self(this);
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

} // namespace pelmora
