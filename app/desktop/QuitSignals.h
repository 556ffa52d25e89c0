#pragma once

#include "core/system/Lowered.h"

#include <QSocketNotifier>

#include <cstdint>
#include <map>
#include <memory>

namespace pelmora {

// SIGTERM, SIGINT and SIGHUP end the application's event loop the ordinary way, so that what runs when
// the application is about to quit (giving lowered processes their priority back) still runs. A thread
// that hangs keeps that from happening: a second SIGTERM or SIGINT, or the first once the event loop has
// not answered it for `answerWait` seconds, ends the program at once, after giving the processes kept
// with keepLowered their priority back from the handler itself. At most one per process; the former
// handlers come back when it goes.
class QuitSignals {
public:
    explicit QuitSignals(unsigned answerWait = 5);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Keeps the lowered processes where the signal handler can read them, each tied to its process, so
    // that one whose pid passed to another is left alone; a few hundred at most.
    static void keepLowered(const std::map<std::int32_t, Lowered>& lowered);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pelmora
