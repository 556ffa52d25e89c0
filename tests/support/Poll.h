#pragma once

#include <chrono>
#include <thread>

namespace pelmora::testing {

// Polls until the condition holds; false when it still does not after the timeout, which is generous
// so that a machine busy with other work passes too.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace pelmora::testing
