#pragma once

#include "app/model/platform/SystemLog.h"

#include <mutex>
#include <vector>

namespace pelmora {

// Keeps the lines. Services the model calls off the main thread may log too: read the lines once the
// model has no work under way.
class FakeSystemLog final : public SystemLog {
public:
    std::vector<std::string> lines;

    void info(const std::string& message) override {
        std::lock_guard lock(m_mutex);
        lines.push_back(message);
    }

private:
    std::mutex m_mutex;
};

} // namespace pelmora
