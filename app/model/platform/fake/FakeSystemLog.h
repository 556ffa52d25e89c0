#pragma once

#include "app/model/platform/SystemLog.h"

#include <vector>

namespace pelmora {

class FakeSystemLog final : public SystemLog {
public:
    std::vector<std::string> lines;

    void info(const std::string& message) override { lines.push_back(message); }
};

} // namespace pelmora
