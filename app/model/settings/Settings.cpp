/*
 * Connects Settings to a shared Defaults. Write results arrive on the writing thread and are
 * queued onto this object's thread, where a kept-aside file is signalled and saveErrorChanged
 * fires only when the error actually changes.
 */
#include "app/model/settings/Settings.h"

#include <QMetaMethod>
#include <QMetaObject>

#include <string>
#include <utility>

namespace pelmora {

Settings::Settings(std::shared_ptr<Defaults> defaults, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)) {
    // Told on the writing thread; the destructor takes the handler back before it goes.
    m_defaults->onSaved([this](const Defaults::Saved& saved) {
        QMetaObject::invokeMethod(
            this,
            [this, saved] {
                if (saved.keptAside)
                    emit damagedFileKept(*saved.keptAside);
                if (m_saveError != saved.error) {
                    m_saveError = saved.error;
                    emit saveErrorChanged();
                }
            },
            Qt::QueuedConnection);
    });
}

Settings::~Settings() {
    // The handler must be cleared before this object goes, because the writing thread may outlive
    // it and onSaved guarantees that a replaced handler is never called again.
    m_defaults->onSaved({});
}

void Settings::changed(std::string_view key) {
    auto signature = std::string(key) + "Changed()";
    int index = metaObject()->indexOfSignal(signature.c_str());
    Q_ASSERT_X(index >= 0, "Settings", "a changeable key without its signal");
    metaObject()->method(index).invoke(this, Qt::DirectConnection);
}

} // namespace pelmora
