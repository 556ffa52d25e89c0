#include "app/model/Quitting.h"

#include <atomic>
#include <thread>

namespace pelmora {

namespace {

// Since the clock's epoch; 0 while quitting has not begun.
std::atomic<Quitting::Clock::rep> begun{0};

} // namespace

void Quitting::begin() {
    Clock::rep none = 0;
    begun.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
}

Quitting::Clock::time_point Quitting::deadline() {
    Clock::rep at = begun.load();
    Clock::time_point from = at == 0 ? Clock::now() : Clock::time_point(Clock::duration(at));
    return from + patience;
}

bool Quitting::waitUntil(const std::function<bool()>& done) {
    auto until = deadline();
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace pelmora
