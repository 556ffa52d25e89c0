/*
 * Passes the model's desktop requests to the injected services, and gathers refusals onto the main
 * thread. The login item is read and set on its own lane, and the result comes back through the
 * coroutines. A refusal is dropped if it is already pending, and the pending ones are emitted only
 * once the process work has nothing waiting.
 */
#include "app/model/desktop/UserDesktop.h"
#include "app/model/jobs/Background.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace pelmora {

UserDesktop::UserDesktop(Services services, const ProcessWork& work, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_work(work), m_loginItem("login item") {
    if (m_services.refusals)
        m_services.refusals->setHandler([this](const std::string& message) {
            QMetaObject::invokeMethod(
                this, [this, message] { collectRefusal(message); }, Qt::QueuedConnection);
        });
}

UserDesktop::~UserDesktop() {
    // Clears the handler so the service stops calling into this object once it is gone.
    if (m_services.refusals)
        m_services.refusals->setHandler({});
}

void UserDesktop::notify(const std::string& title, const std::string& body,
                         std::optional<AppSection> opening) {
    std::optional<std::string> section;
    if (opening)
        section = std::string(rawValue(*opening));
    m_services.notifications->add(NotificationRequest::make(title, body, std::move(section)));
}

void UserDesktop::requestNotificationPermission() {
    m_services.notifications->requestAuthorization();
}

void UserDesktop::showInFileManager(const std::filesystem::path& path) {
    m_services.fileManager->show(path);
}

void UserDesktop::openFile(const std::filesystem::path& path) {
    m_services.fileManager->open(path);
}

QCoro::Task<bool> UserDesktop::opensAtLogin() const {
    auto reading = m_loginItem.run<bool>([item = m_services.loginItem] { return item->enabled(); });
    auto delivering = delivered(std::move(reading));
    co_return co_await std::move(delivering);
}

QCoro::Task<UserDesktop::LoginChange> UserDesktop::setOpensAtLogin(bool on) {
    auto asking = m_loginItem.run<LoginChange>([item = m_services.loginItem, on] {
        LoginChange change;
        // enabled() is read after setEnabled, so `opens` tells the state the login item ended in,
        // whether or not the change failed.
        change.error = item->setEnabled(on);
        change.opens = item->enabled();
        return change;
    });
    auto delivering = delivered(std::move(asking));
    co_return co_await std::move(delivering);
}

void UserDesktop::refuse(const std::string& message) {
    if (m_services.refusals)
        m_services.refusals->refuse(message);
}

void UserDesktop::collectRefusal(const std::string& message) {
    if (std::ranges::find(m_refusals, message) != m_refusals.end())
        return;
    m_refusals.push_back(message);
    // Only the first pending refusal queues tellRefusals. For example, refusals A, A, B leave [A,
    // B] and a single queued call.
    if (m_refusals.size() > 1)
        return;
    // After the refusals already on their way, those of the same request.
    QMetaObject::invokeMethod(
        this, [this] { tellRefusals(); }, Qt::QueuedConnection);
}

// The work a request handed off the main thread comes back after the refusals it met: until it has,
// more of them may be on their way.
void UserDesktop::tellRefusals() {
    // While work is waiting, the check runs again once it is idle, queued back to the main thread,
    // so its refusals join this batch.
    if (m_work.waiting() > 0) {
        m_work.whenIdle([this] {
            QMetaObject::invokeMethod(
                this, [this] { tellRefusals(); }, Qt::QueuedConnection);
        });
        return;
    }
    // Emptying the list lets the next refusal count as first and queue a new tellRefusals.
    for (const auto& message : std::exchange(m_refusals, {}))
        emit refused(message);
}

} // namespace pelmora
