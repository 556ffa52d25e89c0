#pragma once

#include "app/desktop/LinuxClock.h"
#include "app/desktop/ReportedActivations.h"
#include "app/desktop/StopSignal.h"
#include "app/desktop/WatcherQuestion.h"
#include "app/desktop/WindowApps.h"

#include <QObject>

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <thread>

struct wl_array;
struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace pelmora {

// The app in front from a wlroots compositor: its foreign-toplevel protocol tells the app id and the
// activated state of every window, Xwayland's included, watched on a thread of its own. The app id
// names the app; sway's IPC, where it answers, names the window's process too. Without the protocol
// the app in front is unknown, and so it stays once the compositor is gone or lets go of the protocol.
// Asked right before a rule acts, the watcher makes a round trip to the compositor first.
class WlrActivations final : public ReportedActivations {
public:
    // Build it on the main thread: that is where activations are delivered. `display` "" means
    // $WAYLAND_DISPLAY; `swaySocket` "" asks no sway.
    // A compositor that does not answer within answerMilliseconds leaves the app in front unknown.
    WlrActivations(WindowApps apps, const std::string& display, std::string swaySocket,
                   std::shared_ptr<const Clock> clock = std::make_shared<LinuxClock>());
    ~WlrActivations() override;

    static constexpr int answerMilliseconds = 2000;

    // Whether the compositor offers the protocol.
    bool connected() const { return m_manager != nullptr; }

protected:
    bool askedSettled() override;

private:
    struct Toplevel {
        WlrActivations* owner = nullptr;
        // Handles are freed and their addresses reused; this is not.
        std::uint64_t id = 0;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::string appId;
        bool activated = false;
        // What the compositor has sent since its last "done".
        std::string pendingAppId;
        bool pendingActivated = false;
        // When it last became active, in the order of those events.
        std::uint64_t activatedAt = 0;
    };
    // The window in front as the watcher last saw it.
    struct Front {
        // 0 for none.
        std::uint64_t toplevel = 0;
        std::string appId;
        bool operator==(const Front&) const = default;
    };

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void toplevelAdded(void* data, zwlr_foreign_toplevel_manager_v1*,
                              zwlr_foreign_toplevel_handle_v1* handle);
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1*);
    static void appIdChanged(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId);
    static void stateChanged(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states);
    static void done(void* data, zwlr_foreign_toplevel_handle_v1*);
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1*);

    Front front() const;
    // The window's process, when sway tells.
    std::optional<std::int32_t> pidOf(const std::string& appId) const;
    void watch(Front reported);
    void changed(const std::optional<std::string>& appId, std::optional<std::int32_t> pid, Date at);

    std::string m_swaySocket;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    // Touched by the watcher only, once it runs.
    std::list<Toplevel> m_toplevels;
    std::uint64_t m_toplevelsMade = 0;
    std::uint64_t m_activations = 0;
    StopSignal m_stop;
    WatcherQuestion m_question;
    // The watch runs: until it ends, the watcher answers questions.
    std::atomic<bool> m_watching = false;
    std::thread m_thread;
    // Receives the watcher's reports on the main thread.
    std::unique_ptr<QObject> m_receiver = std::make_unique<QObject>();
};

} // namespace pelmora
