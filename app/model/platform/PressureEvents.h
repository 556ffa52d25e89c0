#pragma once

#include <functional>

namespace pelmora {

// The kernel's memory-pressure warnings. A return to normal is no event.
class PressureEvents {
public:
    virtual ~PressureEvents() = default;

    // Called on the main thread at each warning or critical event.
    virtual void setHandler(std::function<void()> handler) = 0;
    // Starts delivering events; a source is created inactive so that its handler can be set first.
    virtual void activate() = 0;
};

} // namespace pelmora
