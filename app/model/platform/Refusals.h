#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace pelmora {

// Where services that refuse what they are asked, as demo mode's refuse every action, say so for the user
// to be told. Any thread may refuse; the handler is called on that thread.
class Refusals {
public:
    using Handler = std::function<void(const std::string& message)>;

    void setHandler(Handler handler) {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

    // A sentence for the user, the same for every refusal of one kind.
    void refuse(const std::string& message) {
        std::lock_guard lock(m_mutex);
        if (m_handler)
            m_handler(message);
    }

private:
    std::mutex m_mutex;
    Handler m_handler;
};

} // namespace pelmora
