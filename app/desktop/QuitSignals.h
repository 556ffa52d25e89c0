#pragma once

#include <QSocketNotifier>

#include <memory>

namespace pelmora {

// SIGTERM, SIGINT and SIGHUP end the application's event loop the ordinary way, so that what runs when
// the application is about to quit (giving lowered processes their priority back) still runs. At most
// one per process; the former handlers come back when it goes.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pelmora
