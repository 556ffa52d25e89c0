#pragma once

#include "app/model/Logging.h"

namespace pelmora {

// The desktop services: D-Bus calls that failed, a session bus or tool that is missing.
Q_DECLARE_LOGGING_CATEGORY(desktopLog)
// Where the app in front is learnt, and why it is not.
Q_DECLARE_LOGGING_CATEGORY(activationsLog)

} // namespace pelmora
