#pragma once

#include "app/model/platform/DesktopApp.h"
#include "core/store/Date.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelmora {

// The process that owns the active window, and its app when it belongs to one.
struct ActiveApp {
    std::int32_t pid = 0;
    std::optional<DesktopApp> app;

    bool operator==(const ActiveApp&) const = default;
};

// What is known of the app in front.
struct AppInFront {
    enum class State {
        // Nothing tells (the session gives no way, the source failed to start or stopped answering, or
        // it has not named its first window yet): `why` says so.
        unknown,
        // The source saw another window come to the front and is naming its process: any app may be
        // the one in use.
        naming,
        // `front` is in front since `since`, when the source saw it come.
        known,
        // A window is in front that names no app: neither its process nor an app id that a desktop entry
        // answers to is known. It may be any app's, as while nothing tells.
        unnamed,
    };
    State state = State::unknown;
    // While unknown: one line saying so, and what the user can do about it when anything.
    std::string why;
    // While known: none when no window is in front, or its process is not known.
    std::optional<ActiveApp> front;
    Date since;

    bool operator==(const AppInFront&) const = default;
};

// A process that came to the front or left it, dated when the source saw the switch, however long
// naming its window took after.
struct FrontMove {
    ActiveApp process;
    // False when it left the front.
    bool arrived = true;
    Date at;

    bool operator==(const FrontMove&) const = default;
};

// Which app is in front, and notice each time a process comes to the front or leaves it.
class AppActivations {
public:
    virtual ~AppActivations() = default;

    virtual AppInFront inFront() const = 0;
    // Called on the main thread for each process that comes to the front or leaves it, in the order the
    // source saw them: the one that leaves as soon as the switch is seen, the one that comes once its
    // window is named. The app in front at start is reported too when it is named after the handler
    // was set; one named before is not: read inFront() for it.
    virtual void setMoveHandler(std::function<void(const FrontMove&)> handler) = 0;
    // Called on the main thread each time inFront() changes state or reason, after the moves that
    // brought the change.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
    // Asked on the main thread right before a rule acts on an app: whether the source has seen the front
    // change and not told this thread yet. A source may ask its own thread, and waits for the answer a
    // few milliseconds at most: no answer counts as a change.
    virtual bool changeUntold() { return false; }

    // The process in front while it is known; none while no window is, it is being named or nothing
    // tells.
    std::optional<ActiveApp> frontmost() const {
        auto now = inFront();
        return now.state == AppInFront::State::known ? now.front : std::nullopt;
    }
    // Why the app in front is unknown; "" while the source answers, naming and a window that names no app
    // included.
    std::string unknownBecause() const {
        auto now = inFront();
        return now.state == AppInFront::State::unknown ? now.why : std::string();
    }
};

} // namespace pelmora
