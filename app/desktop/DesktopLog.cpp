#include "app/desktop/DesktopLog.h"

namespace pelmora {

Q_LOGGING_CATEGORY(desktopLog, "pelmora.desktop", QtWarningMsg)
Q_LOGGING_CATEGORY(activationsLog, "pelmora.activations", QtWarningMsg)

} // namespace pelmora
