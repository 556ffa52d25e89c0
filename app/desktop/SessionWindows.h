#pragma once

#include "core/platform/Windows.h"

#include <atomic>
#include <memory>
#include <vector>

namespace pelmora {

// The windows of the session as a watcher on a thread of its own last told them: asking never waits for
// the watcher.
class SessionWindows final : public platform::WindowList {
public:
    using List = std::shared_ptr<const std::vector<platform::ShownWindow>>;

    List windows() const override { return m_windows.load(); }
    // None while nothing tells them.
    void tell(List windows) { m_windows.store(std::move(windows)); }

private:
    std::atomic<List> m_windows;
};

} // namespace pelmora
