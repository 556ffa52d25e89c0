/*
 * Collects Qt log messages for as long as one LoggedMessages object lives. It installs a static
 * handler that appends to the object through the `current` pointer, under a mutex, so messages may
 * come from any thread. Readers get copies.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace pelmora::testing {

struct LoggedMessage {
    QtMsgType type;
    std::string category;
    std::string text;
};

// What Qt's logging lets through while it lives, from any thread.
class LoggedMessages {
public:
    LoggedMessages() {
        // Only one instance can collect at a time, since `current` points at the newest.
        current = this;
        // Keeps the previous handler so that the destructor can put it back.
        m_before = qInstallMessageHandler(&LoggedMessages::take);
    }
    ~LoggedMessages() {
        qInstallMessageHandler(m_before);
        current = nullptr;
    }
    std::vector<LoggedMessage> all() const {
        std::lock_guard lock(m_mutex);
        // Returns a copy taken under the lock, so callers can iterate while other threads keep
        // logging.
        return m_messages;
    }
    // The texts of one category's warnings, in order.
    std::vector<std::string> warnings(const std::string& category) const {
        std::vector<std::string> texts;
        for (const auto& message : all())
            if (message.type == QtWarningMsg && message.category == category)
                texts.push_back(message.text);
        return texts;
    }

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        std::lock_guard lock(current->m_mutex);
        // A message with no category is stored under an empty category.
        current->m_messages.push_back({type, context.category ? context.category : "", text.toStdString()});
    }

    static inline LoggedMessages* current = nullptr;
    QtMessageHandler m_before = nullptr;
    mutable std::mutex m_mutex;
    std::vector<LoggedMessage> m_messages;
};

} // namespace pelmora::testing
