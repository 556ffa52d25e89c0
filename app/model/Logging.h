#pragma once

#include <QLoggingCategory>

// Pelmora's logging categories, one for each layer, all named "pelmora.<layer>". Each shows only
// warnings unless QT_LOGGING_RULES asks for more ("pelmora.*.debug=true").
namespace pelmora {

// The model: settings and store writes, refused signals and priority changes.
Q_DECLARE_LOGGING_CATEGORY(modelLog)
// What the core reports through its sink.
Q_DECLARE_LOGGING_CATEGORY(coreLog)

// Hands the core's reports to coreLog; where the program is assembled.
void forwardCoreReports();

} // namespace pelmora
