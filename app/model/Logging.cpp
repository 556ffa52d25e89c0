#include "app/model/Logging.h"

#include "core/log/Log.h"

namespace pelmora {

Q_LOGGING_CATEGORY(modelLog, "pelmora.model", QtWarningMsg)
Q_LOGGING_CATEGORY(coreLog, "pelmora.core", QtWarningMsg)

void forwardCoreReports() {
    log::setSink([](std::string_view message) {
        qCWarning(coreLog).noquote() << QString::fromUtf8(message.data(), qsizetype(message.size()));
    });
}

} // namespace pelmora
