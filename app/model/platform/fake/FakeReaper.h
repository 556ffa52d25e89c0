#pragma once

#include "app/model/platform/Reaper.h"

#include <vector>

namespace pelmora {

// Records the pids it was handed.
class FakeReaper final : public Reaper {
public:
    std::vector<std::int32_t> watched;

    void watch(std::int32_t pid) override { watched.push_back(pid); }
};

} // namespace pelmora
